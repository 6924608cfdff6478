#!/usr/bin/env bash
# Makes the certificates the download tests serve and trust, into this
# folder. The results are committed, so the tests need no openssl at run
# time; run this again only to change them.
#
#   ca.pem              the test CA the tests trust instead of the system's roots
#   good.pem/-key.pem   127.0.0.1 and localhost, signed by the CA
#   otherhost.pem/-key  signed by the CA, but for another host name only
#   selfsigned.pem/-key 127.0.0.1 and localhost, signed by itself
#   expired.pem/-key    127.0.0.1 and localhost, signed by the CA, ended in 2021
set -euo pipefail

out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# 50 years: the good certificates outlive any checkout of the tests.
LONG_DAYS=18250
LOCAL_SAN="subjectAltName=IP:127.0.0.1,DNS:localhost"

newkey() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

newkey ca-key.pem
openssl req -x509 -new -key ca-key.pem -sha256 -days "$LONG_DAYS" \
  -subj "/CN=Velor Jigsaw test CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -out ca.pem

# The CA signs through `openssl ca`, the one command of OpenSSL 3.0 that
# takes explicit start and end dates (the expired certificate needs them).
mkdir -p db
: > db/index.txt
echo 1000 > db/serial
cat > ca.cnf <<CNF
[ca]
default_ca = test_ca
[test_ca]
database = db/index.txt
serial = db/serial
new_certs_dir = db
certificate = ca.pem
private_key = ca-key.pem
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
CNF

# signed NAME CN SAN [openssl ca date options...]
signed() {
  local name=$1 cn=$2 san=$3
  shift 3
  newkey "$name-key.pem"
  openssl req -new -key "$name-key.pem" -subj "/CN=$cn" -out "$name.csr"
  cat > "$name.ext" <<EXT
[server]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = serverAuth
$san
EXT
  openssl ca -batch -config ca.cnf -extfile "$name.ext" -extensions server \
    -in "$name.csr" -out "$name.pem" -notext "$@"
}

signed good 127.0.0.1 "$LOCAL_SAN" -days "$LONG_DAYS"
signed otherhost other.example "subjectAltName=DNS:other.example" -days "$LONG_DAYS"
signed expired 127.0.0.1 "$LOCAL_SAN" -startdate 20200101000000Z -enddate 20210101000000Z

newkey selfsigned-key.pem
openssl req -x509 -new -key selfsigned-key.pem -sha256 -days "$LONG_DAYS" \
  -subj "/CN=127.0.0.1" -addext "$LOCAL_SAN" -out selfsigned.pem

cp ca.pem good.pem good-key.pem otherhost.pem otherhost-key.pem expired.pem expired-key.pem \
  selfsigned.pem selfsigned-key.pem "$out/"
echo "certificates written to $out"
