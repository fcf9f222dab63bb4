#!/usr/bin/env bash
# Makes the certificates the security tests use, into the folder given: a test
# CA, the company certificate with its ICP-Brasil CNPJ in the alternative name,
# a personal one with the CPF, an expired one, and their PKCS#12 files in
# current (AES) and legacy (RC2/3DES) encryption, and one for a token (its key
# and DER certificate, no PFX). Password of every PFX: 1234.
# For the HTTPS test server: a server certificate for 127.0.0.1 and localhost,
# an expired one, one for another host, and one from an authority nobody trusts.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
export OPENSSL_CONF=/dev/null

cat > ca.cnf <<'CNF'
[ca]
default_ca = test_ca
[test_ca]
dir = .
database = ./index.txt
new_certs_dir = ./issued
serial = ./serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
commonName = supplied
organizationName = optional
organizationalUnitName = optional
countryName = optional
stateOrProvinceName = optional
localityName = optional
[company]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, nonRepudiation, keyEncipherment
extendedKeyUsage = clientAuth, emailProtection
subjectAltName = otherName:2.16.76.1.3.4;OCTETSTRING:01011980111444777350000000000000000000000000000, otherName:2.16.76.1.3.2;OCTETSTRING:RESPONSAVEL TESTE, otherName:2.16.76.1.3.3;OCTETSTRING:11222333000181
[person]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, nonRepudiation, keyEncipherment
subjectAltName = otherName:2.16.76.1.3.1;OCTETSTRING:15051980111444777350000000000000000000000000000
[plain]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
[server]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
[server_other]
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:outro.exemplo.com.br
CNF
mkdir -p issued && : > index.txt && echo 1000 > serial

openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 3650 -sha256 \
  -subj "/C=BR/O=ICP-Brasil Teste/CN=AC TESTE RFB v5" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

# sign <name> <subject> <extensions> <serial> <start> <end>
sign() {
  openssl req -new -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
  echo "$4" > serial
  openssl ca -config ca.cnf -batch -notext -cert ca.pem -keyfile ca.key -extensions "$3" -preserveDN \
    -startdate "$5" -enddate "$6" -in "$1.csr" -out "$1.pem" 2>/dev/null
}

sign empresa "/C=BR/O=ICP-Brasil/OU=Certificado PJ A1/CN=EMPRESA TESTE LTDA:11222333000181" company 0A1B \
  20240101000000Z 20451231235959Z
sign pessoa "/C=BR/O=ICP-Brasil/CN=FULANO DE TAL" person 3C4D 20240101000000Z 20451231235959Z
sign vencido "/C=BR/O=ICP-Brasil/CN=EMPRESA VENCIDA LTDA:11222333000181" company 5E6F \
  20200101000000Z 20250110235959Z

for n in empresa pessoa vencido; do
  openssl pkcs12 -export -inkey "$n.key" -in "$n.pem" -certfile ca.pem -passout pass:1234 -out "$n.pfx"
done
openssl pkcs12 -export -legacy -inkey empresa.key -in empresa.pem -certfile ca.pem -passout pass:1234 \
  -out empresa-legacy.pfx
openssl x509 -in empresa.pem -outform DER -out empresa.der

# The certificate of the token tests (A3): the key goes into the token, never into a PFX.
sign token "/C=BR/O=ICP-Brasil/OU=Certificado PJ A3/CN=EMPRESA CARTAO LTDA:11222333000181" company 0C3A \
  20240101000000Z 20451231235959Z
openssl x509 -in token.pem -outform DER -out token.der

sign servidor "/C=BR/O=SEFAZ Teste/CN=localhost" server 7A01 20240101000000Z 20451231235959Z
sign servidor-vencido "/C=BR/O=SEFAZ Teste/CN=localhost" server 7A02 20200101000000Z 20210101000000Z
sign servidor-outro-host "/C=BR/O=SEFAZ Teste/CN=outro.exemplo.com.br" server_other 7A03 20240101000000Z \
  20451231235959Z
openssl req -x509 -newkey rsa:2048 -nodes -keyout outra-ca.key -out outra-ca.pem -days 3650 -sha256 \
  -subj "/C=BR/O=Autoridade Desconhecida/CN=AC ESTRANHA" -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -new -newkey rsa:2048 -nodes -keyout servidor-estranho.key -out servidor-estranho.csr \
  -subj "/C=BR/O=SEFAZ Teste/CN=localhost" 2>/dev/null
openssl x509 -req -in servidor-estranho.csr -CA outra-ca.pem -CAkey outra-ca.key -set_serial 0x7A04 -days 3650 \
  -sha256 -extfile ca.cnf -extensions server -out servidor-estranho.pem 2>/dev/null
