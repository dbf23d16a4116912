#!/usr/bin/python3
"""Loads the test domain described by a JSON file into a provisioned, stopped Samba DC.

Usage: load-domain.py SMB_CONF TEST_DOMAIN_JSON

Everything goes into sam.ldb directly, in batch mode and one transaction: samba-tool or LDAP
would cost a second or more per account. Also puts the DC's A record into its DNS zone, which
provisioning leaves out for a loopback address.
"""
import json
import sys

import ldb
from samba.auth import system_session
from samba.dcerpc import dnsp
from samba.ndr import ndr_pack, ndr_unpack
from samba.dcerpc import security
from samba.param import LoadParm
from samba.samdb import SamDB

UF_NORMAL_ACCOUNT = 0x200
UF_ACCOUNTDISABLE = 0x2
UF_PASSWD_NOTREQD = 0x20
GROUP_TYPE = {
    "global": 0x80000002,       # security enabled, global
    "domainLocal": 0x80000004,  # security enabled, domain local
    "universal": 0x80000008,    # security enabled, universal
}


def signed32(value):
    return value - (1 << 32) if value & 0x80000000 else value


def expand(pattern, index):
    return pattern["prefix"] + str(index).zfill(pattern["digits"])


def main(smb_conf, fixture_path):
    with open(fixture_path, encoding="utf-8") as f:
        domain = json.load(f)
    lp = LoadParm()
    lp.load(smb_conf)
    samdb = SamDB(url=lp.samdb_url(), session_info=system_session(), lp=lp,
                  options=["batch_mode:1"])
    base = samdb.domain_dn()
    users_dn = "CN=Users," + base

    def dn_of(name):
        if name.startswith("S-1-"):
            return "CN=%s,CN=ForeignSecurityPrincipals,%s" % (name, base)
        return "CN=%s,%s" % (name, users_dn)

    def add_user(name, display, description, password, disabled=False):
        uac = UF_NORMAL_ACCOUNT | (UF_ACCOUNTDISABLE if disabled else 0)
        user = {
            "dn": dn_of(name),
            "objectClass": "user",
            "sAMAccountName": name,
            "userPrincipalName": "%s@%s" % (name, domain["dnsDomain"]),
            "displayName": display,
            "description": description,
        }
        # Deriving a password's keys costs more than everything else an account needs, so
        # the generated crowd has none and may log on with none.
        if password is None:
            uac |= UF_PASSWD_NOTREQD
        else:
            user["unicodePwd"] = ('"%s"' % password).encode("utf-16-le")
        user["userAccountControl"] = str(uac)
        samdb.add(user)

    def add_group(name, scope, description):
        samdb.add({
            "dn": dn_of(name),
            "objectClass": "group",
            "sAMAccountName": name,
            "groupType": str(signed32(GROUP_TYPE[scope])),
            "description": description,
        })

    def add_members(group_dn, member_dns):
        if not member_dns:
            return
        m = ldb.Message(ldb.Dn(samdb, group_dn))
        m["member"] = ldb.MessageElement(member_dns, ldb.FLAG_MOD_ADD, "member")
        samdb.modify(m)

    def rid_of(name):
        res = samdb.search(base=dn_of(name), scope=ldb.SCOPE_BASE, attrs=["objectSid"])
        sid = ndr_unpack(security.dom_sid, res[0]["objectSid"][0])
        return int(str(sid).rsplit("-", 1)[1])

    samdb.transaction_start()
    try:
        for u in domain["users"]:
            add_user(u["name"], u["displayName"], u["description"], u["password"],
                     u.get("disabled", False))
        gen = domain["generatedUsers"]
        generated = [expand(gen, i) for i in range(1, gen["count"] + 1)]
        for i, name in enumerate(generated, 1):
            add_user(name, gen["displayNamePrefix"] + str(i), gen["description"], None)

        for g in domain["groups"]:
            add_group(g["name"], g["scope"], g["description"])
        gg = domain["generatedGroups"]
        for i in range(1, gg["count"] + 1):
            add_group(expand(gg, i), gg["scope"], gg["description"])

        for g in domain["groups"]:
            add_members(dn_of(g["name"]), [dn_of(m) for m in g["members"]])
        add_members(dn_of(gen["memberOf"]), [dn_of(n) for n in generated])
        for i in range(1, gg["count"] + 1):
            add_members(dn_of(expand(gg, i)), [dn_of(m) for m in gg["members"]])
        for builtin, members in domain["builtinMembers"].items():
            add_members("CN=%s,CN=Builtin,%s" % (builtin, base), [dn_of(m) for m in members])

        # A primary group must hold the user first; changing primaryGroupID then moves the
        # membership out of the group's member attribute.
        for u in domain["users"]:
            if "primaryGroup" not in u:
                continue
            add_members(dn_of(u["primaryGroup"]), [dn_of(u["name"])])
            m = ldb.Message(ldb.Dn(samdb, dn_of(u["name"])))
            m["primaryGroupID"] = ldb.MessageElement(str(rid_of(u["primaryGroup"])),
                                                     ldb.FLAG_MOD_REPLACE, "primaryGroupID")
            samdb.modify(m)

        record = dnsp.DnssrvRpcRecord()
        record.wType = dnsp.DNS_TYPE_A
        record.rank = dnsp.DNS_RANK_ZONE
        record.dwTtlSeconds = 900
        record.data = "127.0.0.1"
        node = ldb.Message(ldb.Dn(samdb, "DC=%s,DC=%s,CN=MicrosoftDNS,DC=DomainDnsZones,%s"
                                  % (domain["dcHost"], domain["dnsDomain"], base)))
        node["objectClass"] = ldb.MessageElement(["top", "dnsNode"], ldb.FLAG_MOD_ADD, "objectClass")
        node["dnsRecord"] = ldb.MessageElement(ndr_pack(record), ldb.FLAG_MOD_ADD, "dnsRecord")
        samdb.add(node)
    except BaseException:
        samdb.transaction_cancel()
        raise
    samdb.transaction_commit()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: load-domain.py SMB_CONF TEST_DOMAIN_JSON")
    main(sys.argv[1], sys.argv[2])
