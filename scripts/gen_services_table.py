#!/usr/bin/env python3
"""Writes the services table that the fiscal component carries
(fiscal/services/resources/OrvaNFeServicos.ini) from the public address lists
in scripts/services-data: the endpoints of every state authority and shared authoriser,
which authoriser serves each state, and the NFC-e consultation pages.

Run it again only when those lists change, and commit the INI it writes:
the build embeds the committed file, it never runs this script.

    python3 scripts/gen_services_table.py [--data DIR] [--out FILE]
"""

import argparse
import csv
import os
import sys
from collections import OrderedDict

STATES = ["AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
          "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"]

# Shared sections per family, after the states. The list names the contingency
# authorisers without the dash; the component asks for "SVC-AN" and "SVC-RS".
SHARED = {
    "NFe": ["SVAN", "SVRS", "SVC-AN", "SVC-RS", "AN"],
    "NFCe": ["SVAN", "SVRS"],
}
DATA_NAME = {"SVC-AN": "SVCAN", "SVC-RS": "SVCRS"}
FAMILY = {"55": "NFe", "65": "NFCe"}
ENVIRONMENTS = ["P", "H"]

# Service names of the address list -> (key stem, version) of the table. None drops
# the row: the component has no call for it. The QR-code base address takes the
# plain key so that it answers every QR-code version the component may ask for (the
# list's version column for it is not a layout version).
SERVICE_KEYS = {
    "NfeAutorizacao": ("NfeAutorizacao", None),
    "NfeRetAutorizacao": ("NfeRetAutorizacao", None),
    "NfeInutilizacao": ("NfeInutilizacao", None),
    "NfeConsultaProtocolo": ("NfeConsultaProtocolo", None),
    "NfeStatusServico": ("NfeStatusServico", None),
    "NfeConsultaCadastro": ("NfeConsultaCadastro", None),
    "RecepcaoEvento": ("RecepcaoEvento", None),
    "NfeDistribuicaoDFe": ("NFeDistribuicaoDFe", "1.01"),
    "NfeConsultaDest": ("NfeConsultaDest", "1.01"),
    "NfeDownloadNF": ("NfeDownloadNF", "1.00"),
    "CscNFCe": ("AdministrarCSCNFCe", "1.00"),
    "NfeConsultaQR": ("URL-QRCode", ""),
    "EPECStatusServico": None,
}
# The NFC-e contingency event of São Paulo; the NF-e one goes through the national
# "RecepcaoEvento", so the national EPEC row is not used.
EPEC_KEY = {"65": ("EventoEPEC", "1.00"), "55": None}

# Namespace tables: table key -> service name of the address list.
NAMESPACE_KEYS = [
    ("NFeAutorizacao", "NfeAutorizacao"),
    ("NFeRetAutorizacao", "NfeRetAutorizacao"),
    ("NfeInutilizacao", "NfeInutilizacao"),
    ("NFeConsultaProtocolo", "NfeConsultaProtocolo"),
    ("NFeStatusServico", "NfeStatusServico"),
    ("RecepcaoEvento", "RecepcaoEvento"),
    ("CadConsultaCadastro", "NfeConsultaCadastro"),
]
WSDL_BASE = "http://www.portalfiscal.inf.br/nfe/wsdl/"

# What every state must reach, for both environments, once redirects are followed.
REQUIRED = {
    "NFe": ["NfeAutorizacao", "NfeRetAutorizacao", "NfeConsultaProtocolo", "NfeStatusServico",
            "RecepcaoEvento"],
    "NFCe": ["NfeAutorizacao", "NfeRetAutorizacao", "NfeConsultaProtocolo", "NfeStatusServico",
             "RecepcaoEvento", "URL-QRCode", "URL-ConsultaNFCe"],
}


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        for row in csv.reader(f, delimiter="\t"):
            if row and not row[0].startswith("#"):
                yield [c.strip() for c in row]


def section_name(family, place, env):
    return f"{family}_{place}_{env}"


def build(data_dir):
    sections = OrderedDict()
    authoriser = {}
    for model, state, auth in read_tsv(os.path.join(data_dir, "authorisers.tsv")):
        authoriser[(model, state)] = auth

    for model, family in FAMILY.items():
        for place in STATES + SHARED[family]:
            for env in ENVIRONMENTS:
                sections[section_name(family, place, env)] = OrderedDict()

    namespaces = {"": OrderedDict(), "_SP": OrderedDict()}
    for model, place, env, service, version, operation, method, url in read_tsv(
            os.path.join(data_dir, "sefaz-endpoints.tsv")):
        family = FAMILY[model]
        place = {v: k for k, v in DATA_NAME.items()}.get(place, place)
        if service == "RecepcaoEPEC":
            mapped = EPEC_KEY[model]
        elif service in SERVICE_KEYS:
            mapped = SERVICE_KEYS[service]
        else:
            sys.exit(f"unknown service {service} in the address list")
        if mapped is None:
            continue
        stem, fixed_version = mapped
        version = version if fixed_version is None else fixed_version
        key = f"{stem}_{version}" if version else stem
        name = section_name(family, place, env)
        if name not in sections:
            sys.exit(f"address for unknown section {name}")
        sections[name][key] = url

        if model == "55" and version:
            for table_key, data_service in NAMESPACE_KEYS:
                if data_service == service:
                    variant = "_SP" if place == "SP" else ""
                    ns = WSDL_BASE + operation
                    namespaces[variant].setdefault(table_key, (ns, ns + "/" + method))

    for env_code, state, url in read_tsv(os.path.join(data_dir, "nfce-consultation.tsv")):
        env = {"1": "P", "2": "H"}[env_code]
        sections[section_name("NFCe", state, env)]["URL-ConsultaNFCe"] = url

    # Redirects: a state served by another authoriser keeps its own keys (the NFC-e
    # receipt addresses are per state) and continues in the authoriser's section.
    for model, family in FAMILY.items():
        for state in STATES:
            auth = authoriser.get((model, state))
            if auth is None:
                sys.exit(f"no authoriser for {family} {state}")
            auth = {v: k for k, v in DATA_NAME.items()}.get(auth, auth)
            if auth != state:
                for env in ENVIRONMENTS:
                    own = sections[section_name(family, state, env)]
                    redirected = OrderedDict([("Usar", section_name(family, auth, env))])
                    redirected.update(own)
                    sections[section_name(family, state, env)] = redirected

    for variant in ("", "_SP"):
        table = namespaces[variant]
        for table_key, _ in NAMESPACE_KEYS:
            if table_key not in table:
                table[table_key] = namespaces[""][table_key]
        sections[f"WSDL_V4{variant}"] = OrderedDict(
            (f"{k}_4.00", table[k][0]) for k, _ in NAMESPACE_KEYS)
    for variant in ("", "_SP"):
        table = namespaces[variant]
        sections[f"SOAP_V4{variant}"] = OrderedDict(
            (f"{k}_4.00", table[k][1]) for k, _ in NAMESPACE_KEYS)
    return sections


def resolve(sections, name, stem):
    seen = set()
    while name not in seen:
        seen.add(name)
        keys = sections.get(name, {})
        for key in keys:
            if key.upper() == stem.upper() or key.upper().startswith(stem.upper() + "_"):
                return keys[key]
        name = keys.get("Usar")
        if name is None:
            return None
    return None


def check(sections):
    missing = []
    for family, services in REQUIRED.items():
        for state in STATES:
            for env in ENVIRONMENTS:
                for service in services:
                    if not resolve(sections, section_name(family, state, env), service):
                        missing.append(f"{family} {state} {env} {service}")
    if missing:
        sys.exit("addresses missing:\n  " + "\n  ".join(missing))


def render(sections):
    lines = [
        "; Tabela de serviços da NF-e e da NFC-e: endereços dos web services por modelo,",
        "; UF ou autorizador e ambiente (P produção, H homologação). Gerada por",
        "; scripts/gen_services_table.py a partir das listas públicas de endereços.",
        "",
    ]
    banners = {
        "NFe_AC_P": "; ==================== NF-e (modelo 55) ====================",
        "NFCe_AC_P": "; ==================== NFC-e (modelo 65) ====================",
        "WSDL_V4": "; ==================== Namespaces e ações SOAP (4.00) ====================",
    }
    for name, keys in sections.items():
        if name in banners:
            lines += [banners[name], ""]
        lines.append(f"[{name}]")
        lines += [f"{k}={v}" for k, v in keys.items()]
        lines.append("")
    return "\r\n".join(lines).encode("cp1252")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--data", default=os.path.join(root, "scripts", "services-data"))
    parser.add_argument("--out", default=os.path.join(root, "fiscal", "services", "resources",
                                                      "OrvaNFeServicos.ini"))
    args = parser.parse_args()
    sections = build(args.data)
    check(sections)
    os.makedirs(os.path.dirname(args.out), exist_ok=True)
    with open(args.out, "wb") as f:
        f.write(render(sections))
    print(f"{args.out}: {len(sections)} sections")


if __name__ == "__main__":
    main()
