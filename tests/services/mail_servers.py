#!/usr/bin/python3
"""Mail servers on loopback for the mail component's tests.

One process serves, each on a port the system picks:
  plain     SMTP without TLS, AUTH LOGIN/PLAIN allowed in plain text
  starttls  SMTP that requires STARTTLS, then AUTH LOGIN/PLAIN
  smtps     SMTP over implicit TLS, AUTH LOGIN/PLAIN, on 127.0.0.2 port 465
            (the implicit TLS port); only when asked for, and only when the port
            can be had
  silent    accepts connections and never answers
  tls13     like starttls, but offering TLS 1.3 only
  xoauth2   SMTP with STARTTLS that accepts only SASL XOAUTH2 with an access
            token the OAuth stand-in issued
  pop3      a tiny POP3 responder (USER/PASS, STAT, LIST, QUIT)
  oauth     an OAuth 2.0 stand-in over http: /auth, /token, /revoke

Usage: mail_servers.py DIR CERT KEY [smtps]. The ports go to DIR/ports.json once all
listen; every event (delivered message, POP3 login, token issued, revoked)
is one JSON line of DIR/events.jsonl, in order. A delivered message is
given as the standard library's e-mail parser reads it: the decoded
subject, sender, recipients and text, and the receipt headers.

Accounts: login "jan@test.pl" with password "Sekret-Pa55-XYZ". The OAuth
client "klient-odmowa" is always refused (error=access_denied).
"""
import asyncio
import base64
import email
import email.policy
import hashlib
import json
import os
import ssl
import sys
import urllib.parse

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

LOGIN = b"jan@test.pl"
PASSWORD = b"Sekret-Pa55-XYZ"
GOOGLE_ACCOUNT = "anna.nowak@gmail.com"

out_dir, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
events_path = os.path.join(out_dir, "events.jsonl")
access_tokens = set()
refresh_tokens = {}  # token -> revoked?
codes = {}  # code -> (challenge, redirect_uri, client_id)
counter = [0]


def event(**kw):
    with open(events_path, "a", encoding="utf-8") as f:
        f.write(json.dumps(kw, ensure_ascii=False) + "\n")


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == LOGIN \
        and auth_data.password == PASSWORD
    return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)


class Handler:
    def __init__(self, name):
        self.name = name

    async def handle_DATA(self, server, session, envelope):
        data = envelope.original_content or envelope.content
        msg = email.message_from_bytes(data, policy=email.policy.default)
        auth = session.auth_data
        login = auth.login.decode() if isinstance(auth, LoginPassword) else ""

        def header(name):
            return str(msg[name]) if msg[name] is not None else ""
        event(kind="mail", server=self.name, mail_from=envelope.mail_from,
              rcpts=",".join(envelope.rcpt_tos), login=login, subject=header("Subject"),
              sender=header("From"), to=header("To"), cc=header("Cc"), bcc=header("Bcc"),
              date=header("Date"), message_id=header("Message-ID"),
              dnt=header("Disposition-Notification-To"), rrt=header("Return-Receipt-To"),
              mime=header("MIME-Version"), content_type=header("Content-Type"),
              body=msg.get_content(), raw=data.decode("utf-8", "replace"))
        return "250 OK zapisano"


class XOAuth2Handler(Handler):
    async def auth_XOAUTH2(self, server, args):
        if len(args) == 2:
            blob = base64.b64decode(args[1])
        else:
            blob = await server.challenge_auth("", encode_to_b64=False)
            if not isinstance(blob, bytes):
                return AuthResult(success=False, handled=False)
        parts = dict(p.split("=", 1) for p in blob.decode().split("\x01") if "=" in p)
        token = parts.get("auth", "")[len("Bearer "):]
        ok = parts.get("user") == GOOGLE_ACCOUNT and token in access_tokens
        event(kind="xoauth2", ok=ok, user=parts.get("user"))
        return AuthResult(success=ok, handled=False,
                          auth_data=LoginPassword(parts.get("user", "").encode(), b""))


def tls_context(minimum=None):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    if minimum:
        ctx.minimum_version = minimum
    return ctx


async def pop3_client(reader, writer):
    writer.write(b"+OK POP3 gotowy\r\n")
    user = None
    authed = False
    while True:
        line = await reader.readline()
        if not line:
            break
        cmd, _, arg = line.decode("utf-8", "replace").strip().partition(" ")
        cmd = cmd.upper()
        if cmd == "CAPA":
            writer.write(b"+OK\r\nUSER\r\n.\r\n")
        elif cmd == "USER":
            user = arg.encode()
            writer.write(b"+OK\r\n")
        elif cmd == "PASS":
            if user == LOGIN and arg.encode() == PASSWORD:
                authed = True
                event(kind="pop3", login=user.decode())
                writer.write(b"+OK zalogowano\r\n")
            else:
                writer.write(b"-ERR zle haslo\r\n")
        elif cmd in ("STAT",) and authed:
            writer.write(b"+OK 0 0\r\n")
        elif cmd == "LIST" and authed:
            writer.write(b"+OK 0 wiadomosci\r\n.\r\n")
        elif cmd == "NOOP" and authed:
            writer.write(b"+OK\r\n")
        elif cmd == "QUIT":
            writer.write(b"+OK\r\n")
            await writer.drain()
            break
        else:
            writer.write(b"-ERR\r\n")
        await writer.drain()
    writer.close()


def s256(verifier):
    digest = hashlib.sha256(verifier.encode()).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode()


def id_token(email):
    def part(obj):
        return base64.urlsafe_b64encode(json.dumps(obj).encode()).rstrip(b"=").decode()
    return part({"alg": "none"}) + "." + part({"email": email, "email_verified": True}) + ".x"


async def http_client(reader, writer):
    try:
        head = await reader.readuntil(b"\r\n\r\n")
    except Exception:
        writer.close()
        return
    lines = head.decode("latin-1").split("\r\n")
    method, target, _ = lines[0].split(" ", 2)
    headers = {}
    for line in lines[1:]:
        if ":" in line:
            k, v = line.split(":", 1)
            headers[k.strip().lower()] = v.strip()
    body = b""
    if "content-length" in headers:
        body = await reader.readexactly(int(headers["content-length"]))
    path, _, query = target.partition("?")
    status, extra, content = 404, [], b"{}"
    if method == "GET" and path == "/auth":
        q = dict(urllib.parse.parse_qsl(query))
        sep = "&" if "?" in q["redirect_uri"] else "?"
        if q.get("client_id") == "klient-odmowa":
            loc = q["redirect_uri"] + sep + urllib.parse.urlencode(
                {"error": "access_denied", "state": q["state"]})
        else:
            counter[0] += 1
            code = "kod-%d" % counter[0]
            codes[code] = (q["code_challenge"], q["redirect_uri"], q["client_id"],
                           q.get("code_challenge_method"), q.get("scope"))
            loc = q["redirect_uri"] + sep + urllib.parse.urlencode({"code": code, "state": q["state"]})
        status, extra, content = 302, ["Location: " + loc], b""
    elif method == "POST" and path == "/token":
        f = dict(urllib.parse.parse_qsl(body.decode()))
        grant = f.get("grant_type")
        counter[0] += 1
        if grant == "authorization_code":
            c = codes.pop(f.get("code", ""), None)
            ok = c is not None and c[3] == "S256" and s256(f.get("code_verifier", "")) == c[0] \
                and f.get("redirect_uri") == c[1] and f.get("client_id") == c[2] \
                and "https://mail.google.com/" in (c[4] or "").split()
            event(kind="token", grant=grant, ok=ok)
            if ok:
                refresh = "odswiez-%d-tajny" % counter[0]
                access = "dostep-%d-tajny" % counter[0]
                refresh_tokens[refresh] = False
                access_tokens.add(access)
                status, content = 200, json.dumps({
                    "access_token": access, "refresh_token": refresh, "expires_in": 3600,
                    "token_type": "Bearer", "id_token": id_token(GOOGLE_ACCOUNT)}).encode()
            else:
                status, content = 400, b'{"error":"invalid_grant"}'
        elif grant == "refresh_token":
            r = f.get("refresh_token", "")
            ok = refresh_tokens.get(r) is False
            event(kind="token", grant=grant, ok=ok)
            if ok:
                access = "dostep-%d-tajny" % counter[0]
                access_tokens.add(access)
                status, content = 200, json.dumps(
                    {"access_token": access, "expires_in": 3600, "token_type": "Bearer"}).encode()
            else:
                status, content = 400, b'{"error":"invalid_grant"}'
        else:
            status, content = 400, b'{"error":"unsupported_grant_type"}'
    elif method == "POST" and path == "/revoke":
        f = dict(urllib.parse.parse_qsl(body.decode()))
        t = f.get("token", "")
        known = t in refresh_tokens
        if known:
            refresh_tokens[t] = True
        event(kind="revoke", known=known)
        status, content = (200, b"{}") if known else (400, b'{"error":"invalid_token"}')
    reason = {200: "OK", 302: "Found", 400: "Bad Request", 404: "Not Found"}[status]
    resp = ["HTTP/1.1 %d %s" % (status, reason), "Content-Type: application/json",
            "Content-Length: %d" % len(content), "Connection: close"] + extra
    writer.write(("\r\n".join(resp) + "\r\n\r\n").encode() + content)
    await writer.drain()
    writer.close()


async def main():
    loop = asyncio.get_running_loop()
    ports = {}

    async def smtp(name, handler=None, ssl_ctx=None, **kw):
        h = handler or Handler(name)
        server = await loop.create_server(
            lambda: SMTP(h, hostname="test.localhost", authenticator=authenticator, **kw),
            host="127.0.0.1", port=0, ssl=ssl_ctx)
        ports[name] = server.sockets[0].getsockname()[1]
        return server

    servers = [
        await smtp("plain", auth_require_tls=False),
        await smtp("starttls", tls_context=tls_context(), require_starttls=True),
        await smtp("tls13", tls_context=tls_context(ssl.TLSVersion.TLSv1_3),
                   require_starttls=True),
        await smtp("xoauth2", handler=XOAuth2Handler("xoauth2"), tls_context=tls_context(),
                   require_starttls=True, auth_exclude_mechanism=["LOGIN", "PLAIN"]),
    ]
    try:
        if sys.argv[4:] != ["smtps"]:
            raise OSError("not asked for")
        h = Handler("smtps")
        servers.append(await loop.create_server(
            lambda: SMTP(h, hostname="test.localhost", authenticator=authenticator,
                         auth_require_tls=False),
            host="127.0.0.2", port=465, ssl=tls_context()))
        ports["smtps"] = 465
    except OSError:
        pass
    held = []

    async def silent_client(reader, writer):
        held.append(writer)
        await reader.read()
    silent = await asyncio.start_server(silent_client, "127.0.0.1", 0)
    ports["silent"] = silent.sockets[0].getsockname()[1]
    pop = await asyncio.start_server(pop3_client, "127.0.0.1", 0)
    ports["pop3"] = pop.sockets[0].getsockname()[1]
    http = await asyncio.start_server(http_client, "127.0.0.1", 0)
    ports["oauth"] = http.sockets[0].getsockname()[1]
    tmp = os.path.join(out_dir, "ports.json.tmp")
    with open(tmp, "w") as f:
        json.dump(ports, f)
    os.rename(tmp, os.path.join(out_dir, "ports.json"))
    await asyncio.Event().wait()
    del servers


asyncio.run(main())
