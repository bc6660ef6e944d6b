#!/usr/bin/env bash
# Makes raw seed inputs for the fuzz programs from files that objcopy and
# srec_cat write, from the codecs' test vectors and from hand-made samples, into
# OUT/<target>/ (default build-fuzz/seeds), to be minimised into
# tests/fuzz/corpus/<target>/ with the fuzz program's -merge=1 (see scripts/fuzz).
# Needs objcopy, srec_cat and python3, and the fuzz build's journal_seeds
# (JOURNAL_SEEDS, default build-fuzz/fuzz/journal_seeds), which writes station
# journals with the station's own writer.
set -euo pipefail
out=${1:-build-fuzz/seeds}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"/{intel_hex,srecord,load_file,catalogue,settings,replies,round_trip,boot_loader}
mkdir -p "$out"/{station_journal,database_url}

# Binary images: a counting run, a short one with erased stretches, text.
python3 - "$work" <<'PY'
import sys, os
w = sys.argv[1]
open(os.path.join(w, "count.bin"), "wb").write(bytes(i & 0xFF for i in range(300)))
open(os.path.join(w, "erased.bin"), "wb").write(b"\x12\x34" + b"\xff" * 40 + b"\x00" * 7 + b"\xff" * 33 + b"\xa5")
open(os.path.join(w, "text.bin"), "wb").write(b"Ostrel I test image\r\n" * 3)
PY

n=0
hexfile() { n=$((n + 1)); cp "$1" "$out/intel_hex/objcopy-$n.hex"; }
srecfile() { n=$((n + 1)); cp "$1" "$out/srecord/tool-$n.srec"; }
for img in "$work"/*.bin; do
    for at in 0 0xFFF0 0x1FFFC 0x123400; do
        objcopy -I binary -O ihex --change-addresses "$at" "$img" "$work/o.hex" && hexfile "$work/o.hex"
        objcopy -I binary -O srec --change-addresses "$at" "$img" "$work/o.srec" && srecfile "$work/o.srec"
        objcopy -I binary -O srec --srec-forceS3 --srec-len=16 --change-addresses "$at" "$img" \
            "$work/o.srec" && srecfile "$work/o.srec"
        srec_cat "$img" -binary -offset "$at" -o "$work/s.hex" -Intel && hexfile "$work/s.hex"
        srec_cat "$img" -binary -offset "$at" -o "$work/s.hex" -Intel -address-length=2 \
            && hexfile "$work/s.hex"
        for len in 2 3 4; do
            srec_cat "$img" -binary -offset "$at" -o "$work/s.srec" -Motorola -address-length=$len \
                && srecfile "$work/s.srec"
        done
    done
done

# Test vectors of the readers' tables: every record type and the damaged kinds.
python3 - "$out" <<'PY'
import sys, os
out = sys.argv[1]
hexes = [
    ":0100000055AA\r\n:00000001FF\r\n",
    ":020000040001F9\r\n:0100000055AA\r\n:00000001FF\r\n",
    ":020000021000EC\r\n:0100000055AA\r\n:00000001FF\r\n",
    ":0400000300001234B3\r\n:04000005000012349F\r\n:00000001FF\r\n",
    ":02000004FFFFFC\r\n:02000002FFFFFE\r\n:0100000055AA\r\n:00000001FF\r\n",
    ":0100000055AB\r\n", ":01000000\r\n", "0100000055AA\r\n", ":00000001FE\r\n",
    ":0300000401\r\n", ":0100000655A4\r\n", ":10FFF000" + "00" * 16 + "01\n:00000001FF\n",
]
srecs = [
    "S00600004844521B\r\nS1060000010203F3\r\nS9030000FC\r\n",
    "S2080100000102030AE8\r\nS804000000FB\r\n",
    "S30901000000010203F1\r\nS70500000000FA\r\n",
    "S5030001FB\r\nS1060000010203F3\r\nS7garbage\r\n",
    "S30012345678\r\nS9030000FC\r\n", "S1060000010203F4\r\n", "S106000001\r\n", "X1\r\n",
]
for i, t in enumerate(hexes):
    open(os.path.join(out, "intel_hex", f"vector-{i}.hex"), "w", newline="").write(t)
for i, t in enumerate(srecs):
    open(os.path.join(out, "srecord", f"vector-{i}.srec"), "w", newline="").write(t)
PY

# The loader: the first byte picks the extension (index in the program's table)
# and the limit; the rest is the file.
python3 - "$out" "$work" <<'PY'
import sys, os, glob
out, work = sys.argv[1], sys.argv[2]
ext = {".eep": 0, ".cap": 2, ".hex": 3, ".bin": 4}
def put(name, selector, content):
    open(os.path.join(out, "load_file", name), "wb").write(bytes([selector]) + content)
hexes = sorted(glob.glob(os.path.join(out, "intel_hex", "*")))[:6]
srecs = sorted(glob.glob(os.path.join(out, "srecord", "*")))[:6]
for i, f in enumerate(hexes):
    data = open(f, "rb").read()
    put(f"hex-{i}", ext[".hex"] | (i % 4) << 3, data)
    put(f"eep-hex-{i}", ext[".eep"] | (i % 4) << 3, data)
for i, f in enumerate(srecs):
    put(f"eep-srec-{i}", ext[".eep"] | (i % 4) << 3, open(f, "rb").read())
image = open(os.path.join(work, "count.bin"), "rb").read()
put("cap-header", ext[".cap"], b"\x00" * 2048 + image)
put("cap-short", ext[".cap"] | 3 << 3, b"\x55" * 2000)
put("bin", ext[".bin"], image)
put("bin-small-limit", ext[".bin"] | 2 << 3, image)
put("eep-raw", ext[".eep"], image)
PY

# The catalogue: a few records as the editor writes them, GBK names included.
python3 - "$out" <<'PY'
import sys, os, struct
out = sys.argv[1]
def record(name, chip_id, size, page, cls, alg=0, delay=0, extend=0, eeprom=0, epage=0, volt=0):
    text = name.encode("gbk")[:47]
    return (text + b"\x00" * (48 - len(text)) +
            struct.pack("<IIHBBHHHBB", chip_id, size, page, cls, alg, delay, extend, eeprom, epage, volt))
chips = [
    record("SPI_FLASH,WINBOND,W25Q64", 0xEF4017, 8 << 20, 256, 0, 1, 50),
    record("24_EEPROM,ATMEL,AT24C02", 0, 256, 8, 1, 2),
    record("AVR,ATMEL,ATmega8", 0x1E9307, 8192, 64, 4, 0, 0, 1, 512, 4),
    record("SPI_FLASH,\u534e\u90a6,\u82af\u7247 \"A\"", 0xC84017, 8 << 20, 256, 0),
    record("93_EEPROM,,93C46", 0, 128, 16, 2),
]
terminator = b"\x00" * 68
open(os.path.join(out, "catalogue", "editor"), "wb").write(b"".join(chips) + terminator)
open(os.path.join(out, "catalogue", "one"), "wb").write(chips[0])
open(os.path.join(out, "catalogue", "damaged"), "wb").write(chips[1][:50])
PY

# Settings: the file the program writes, and the shapes a hand edit leaves.
printf '[Environment]\r\nFormHeight=500\r\nFormWidth=700\r\nFormTop=10\r\nFormLeft=10\r\nFormMax=0\r\n[CHIP]\r\nINDEX1=2\r\nINDEX2=$1F\r\nINDEX3=0x10\r\n[DEVICE]\r\nchip=1\r\nSPEED=-1\r\nLANGU=2\r\n' \
    >"$out/settings/program"
printf '; comment\n[environment]\n  formmax = "1"\n\n[Other]\nkey=value\n[ CHIP ]\nINDEX1 = +7 \nINDEX2=$FFFFFFFF\n[DEVICE\nLANGU=4294967296\n' \
    >"$out/settings/hand"

# Replies: the packet from the first byte; for descriptors the byte count and
# the text length come first.
python3 - "$out" <<'PY'
import sys, os
out = sys.argv[1]
def desc(text):
    units = "".join(text).encode("utf-16-le")
    return bytes([2 + len(units), 3]) + units
def put(name, received, length, body):
    open(os.path.join(out, "replies", name), "wb").write(
        (received & 0xFFFF).to_bytes(2, "little") + bytes([length]) + body)
put("product", 22, 255, desc("ZarAZEZave"))
put("wide", 12, 8, desc("A\u4e2dB\u00e9C"))
put("short-buffer", 22, 4, desc("ZarAZEZave"))
packet = bytearray(64)
packet[0:4] = b"\x01\xef\x40\x17"
packet[42:46] = b"V1.0"
packet[46:51] = b"2.3.4"
packet[51:64] = b"SN0123456789A"
open(os.path.join(out, "replies", "hardware-info"), "wb").write(bytes(packet))
PY

# Round trips: the first byte picks how far the data lies, two bytes how far.
python3 - "$out" <<'PY'
import sys, os
out = sys.argv[1]
def put(name, far, units, data):
    open(os.path.join(out, "round_trip", name), "wb").write(bytes([far]) + units.to_bytes(2, "little") + data)
put("start", 0, 0, bytes(range(64)))
put("erased", 0, 5, b"\xff" * 40 + b"\x01" + b"\xff" * 30)
put("boundary", 1, 0x0FF0, bytes(range(255, 0, -1)))
put("odd", 0, 0x0FFF, b"\x00\xff\x80")
PY
# Boot loader: a query reply, the image length, then the device string as
# 4-byte wide characters.
python3 - "$out" <<'PY'
import sys, os, struct
out = sys.argv[1]
def put(name, target, block, length, text):
    reply = bytearray(64)
    reply[0] = 5
    reply[1:5] = struct.pack("<I", target)
    reply[5:7] = struct.pack("<H", block)
    wide = b"".join(struct.pack("<I", ord(c)) for c in text)
    open(os.path.join(out, "boot_loader", name), "wb").write(bytes(reply) + struct.pack("<I", length) + wide)
put("query", 0x08003000, 0x800, 0x12345, "GigaDevice")
put("odd-block", 0x08004000, 62, 0xFFFFF, "GD32 USB IAP in FS Mode")
put("wide", 0x08003000, 1, 3, "A\u4e2d\0B")
PY
# Station journals as the station writes them.
"${JOURNAL_SEEDS:-build-fuzz/fuzz/journal_seeds}" "$out/station_journal"

# Database URLs in every form the program takes: URIs with and without
# user:password@, conninfo strings with password=, quoted values and escapes,
# percent-encoding, Unix sockets by host=/path and by a URI's ?host=, SQLite.
python3 - "$out" <<'PY'
import sys, os
out = sys.argv[1]
urls = [
    "sqlite:/var/lib/ostrel/line.db",
    "sqlite:line.db",
    "sqlite:",
    "postgresql://line.example/production",
    "postgresql://ostrel@line.example:5432/production",
    "postgresql://ostrel:s3cret@line.example/production",
    "postgres://ostrel:p%40ss%2Fw0rd@line.example:5433/production?sslmode=require",
    "postgresql://ostrel:pa:ss@word@line.example/production",
    "postgresql://ostrel@/production?host=/run/postgresql",
    "postgresql:///production?host=/tmp/ostrel-pg&user=ostrel&password=hunter22",
    "postgresql://ostrel@line1.example:5432,line2.example:5433/production?target_session_attrs=read-write",
    "postgresql://[::1]:5432/production?password=sec%20ret&application_name=station%201",
    "host=/run/postgresql dbname=production user=ostrel",
    "host=line.example port=5432 dbname=production user=ostrel password=s3cret",
    "host=line.example dbname=production password='two words' user=ostrel",
    "host=line.example dbname=production password='with \\' quote and space' user=ostrel",
    "host=line.example password = spaced\ out dbname=production",
    "dbname=production sslpassword=keypass sslmode=verify-full",
    "host=/tmp/ostrel-pg-abc user=ostrel dbname=postgres",
    "host=line.example dbname=production passwd=typo",
    "line.example/production",
    "postgresql://ostrel:s3cret@",
]
for i, url in enumerate(urls):
    open(os.path.join(out, "database_url", f"url-{i:02}"), "w").write(url)
PY
echo "seeds in $out"
