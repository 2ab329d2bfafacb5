#!/usr/bin/env bash
# The exported vCards as two other programs read them: Python's vobject
# parses and validates every card and writes it out again, and khard lists
# them, their phones, addresses, e-mail addresses and birthdays, neither
# with a warning; the details go out as properties of their own. Skipped
# (77) when either program is missing.
#   usage: exchange_export_readers.sh path/to/kembatin
set -euo pipefail
bin=$(realpath "$1")
python=/usr/bin/python3
command -v khard >/dev/null && "$python" -c "import vobject" 2>/dev/null || {
  echo "khard or python3-vobject is not installed"
  exit 77
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cd "$work"
mkdir data book

# Companies with what needs escaping and folding: commas and semicolons, a
# comment of several lines longer than a line, an extension, no contact.
printf '%s\r\n' "BEGIN:VCARD" "VERSION:3.0" "FN:John Smith" "ORG:Acme\\, Sons\\; Co" \
  "TEL;TYPE=work,voice:(212) 555-1234 x12" "TEL;TYPE=fax:212-555-9999" \
  "ADR;TYPE=work:;Suite 5;1 Main St;Springfield;IL;62701-1234;" "CATEGORIES:Hardware" \
  "NOTE:Call before noon\\nthe back door\\, ring twice; a comment long enough to fold" \
  "END:VCARD" "BEGIN:VCARD" "VERSION:3.0" "KIND:org" "FN:Zenith Tools" "ORG:Zenith Tools" \
  "TEL;TYPE=cell:802-555-0103" "END:VCARD" >in.vcf
"$bin" -d data import in.vcf 2>report || fail "import: $(cat report)"
# John Smith's details, as the details window or an import leaves them.
sqlite3 data/KEMBATIN.db "DELETE FROM details WHERE recno = 1; INSERT INTO details VALUES
  (1, 1, 'Email', 'john@acme.example'), (1, 2, 'E-mail', 'sales@acme.example'),
  (1, 3, 'Web site', 'https://acme.example/'), (1, 4, 'Home phone', '+44 20 7946 0000'),
  (1, 5, 'Birthday', '1970-01-31'), (1, 6, 'Nickname', 'Johnny'),
  (1, 7, 'Account no.', 'A-17; B'), (1, 8, 'Address (home)', '9 Elm St, Dayton');" || fail "sqlite3 could not add the details"
"$bin" -d data export --format vcard -o out.vcf 2>report || fail "export: $(cat report)"
grep -q "2 companies exported" report || fail "export report: $(cat report)"

"$python" -W error - out.vcf >vobject.out 2>vobject.err <<'PY' || fail "vobject: $(cat vobject.err)"
import sys
import vobject
with open(sys.argv[1], encoding="utf-8", newline="") as f:
    cards = list(vobject.readComponents(f.read(), validate=True))
assert len(cards) == 2, len(cards)
for c in cards:
    c.serialize()
    tels = [t.value for t in c.contents.get("tel", [])]
    print(c.fn.value, "|", c.org.value[0], "|", " ".join(tels))
print("NOTE", cards[0].note.value.replace("\n", "/"))
print("EMAIL", " ".join(e.value for e in cards[0].contents["email"]))
print("URL", cards[0].url.value, "NICKNAME", cards[0].nickname.value)
print("X-ACCOUNT-NO", cards[0].contents["x-account-no"][0].value)
PY
[ -s vobject.err ] && fail "vobject warned: $(cat vobject.err)"
grep -qx "John Smith | Acme, Sons; Co | tel:+1-212-555-1234;ext=12 tel:+1-212-555-9999 +44 20 7946 0000" vobject.out ||
  fail "vobject read: $(cat vobject.out)"
grep -qx "Zenith Tools | Zenith Tools | tel:+1-802-555-0103" vobject.out ||
  fail "vobject read: $(cat vobject.out)"
grep -qx "NOTE Call before noon/the back door, ring twice; a comment long enough to fold" \
  vobject.out || fail "vobject note: $(cat vobject.out)"
grep -qx "EMAIL john@acme.example sales@acme.example" vobject.out &&
  grep -qx "URL https://acme.example/ NICKNAME Johnny" vobject.out &&
  grep -qx "X-ACCOUNT-NO A-17; B" vobject.out || fail "vobject details: $(cat vobject.out)"

# khard keeps one card a file in its address book folder.
awk '/^BEGIN:VCARD/ { n++; f = sprintf("book/card%d.vcf", n) } { print > f }' out.vcf
cat >khard.conf <<CONF
[addressbooks]
[[book]]
path = $work/book
[general]
editor = /bin/false
merge_editor = /bin/false
CONF
for cmd in list phone postaddress email birthdays; do
  khard -c khard.conf "$cmd" >"khard.$cmd" 2>khard.err || fail "khard $cmd: $(cat khard.err)"
  [ -s khard.err ] && fail "khard $cmd warned: $(cat khard.err)"
done
grep -q "John Smith" khard.list && grep -q "Zenith Tools" khard.list ||
  fail "khard list: $(cat khard.list)"
grep -q "+1-802-555-0103" khard.phone || fail "khard phone: $(cat khard.phone)"
grep -q "1 Main St" khard.postaddress && grep -q "9 Elm St, Dayton" khard.postaddress ||
  fail "khard postaddress: $(cat khard.postaddress)"
grep -q "john@acme.example" khard.email && grep -q "sales@acme.example" khard.email ||
  fail "khard email: $(cat khard.email)"
grep -q "+44 20 7946 0000" khard.phone || fail "khard phone: $(cat khard.phone)"
grep -Eq "John Smith +(01/31/70|1970-01-31)" khard.birthdays || fail "khard birthdays: $(cat khard.birthdays)"
echo "ok: vobject and khard read the exported vCards without a warning"
