#!/usr/bin/python3
"""A mail system for the tests: an SMTP server on 127.0.0.1 (aiosmtpd, from
the distribution) that keeps every message it accepts as DIR/NNN.eml, and
what Python's own e-mail parser reads in it as DIR/NNN.json (envelope
recipients, From, To, Cc, Subject, Message-ID, the text, and each
attachment's name, type and file DIR/NNN-K.bin), so that a test checks the
message with a MIME reader other than the one that wrote it. It writes the
port it listens on to PORT_FILE (written whole), accepts at most --accept
messages (later ones get "451", as a mail system that is going down), and
ends by itself after --lifetime seconds.

usage: smtp_sink.py DIR PORT_FILE [--port N] [--accept N] [--lifetime S]
"""
import argparse
import asyncio
import email
import email.policy
import json
import os

from aiosmtpd.smtp import SMTP


class Sink:
    def __init__(self, folder, accept):
        self.folder = folder
        self.accept = accept
        self.count = len([n for n in os.listdir(folder) if n.endswith(".eml")])
        self.accepted = 0

    async def handle_DATA(self, server, session, envelope):
        if self.accept is not None and self.accepted >= self.accept:
            return "451 4.3.0 the mail system is going down"
        self.accepted += 1
        self.count += 1
        path = os.path.join(self.folder, "%03d.eml" % self.count)
        head = "X-Envelope-From: %s\r\nX-Envelope-To: %s\r\n" % (envelope.mail_from, ",".join(envelope.rcpt_tos))
        with open(path + ".part", "wb") as f:
            f.write(head.encode())
            f.write(envelope.original_content)
        os.rename(path + ".part", path)
        self.describe(path[:-4], envelope)
        return "250 2.0.0 kept"

    def describe(self, stem, envelope):
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        summary = {
            "envelope_to": list(envelope.rcpt_tos),
            "from": str(message.get("From", "")),
            "to": str(message.get("To", "")),
            "cc": str(message.get("Cc", "")),
            "subject": str(message.get("Subject", "")),
            "message_id": str(message.get("Message-ID", "")),
            "text": "",
            "attachments": [],
        }
        body = message.get_body(preferencelist=("plain",))
        if body is not None:
            summary["text"] = body.get_content()
        for k, part in enumerate(message.iter_attachments(), 1):
            name = "%s-%d.bin" % (stem, k)
            with open(name, "wb") as f:
                f.write(part.get_payload(decode=True))
            summary["attachments"].append(
                {"filename": part.get_filename() or "", "content_type": part.get_content_type(), "file": name})
        with open(stem + ".json.part", "w") as f:
            json.dump(summary, f, indent=2)
        os.rename(stem + ".json.part", stem + ".json")


async def serve(args):
    loop = asyncio.get_running_loop()
    sink = Sink(args.folder, args.accept)
    server = await loop.create_server(lambda: SMTP(sink), "127.0.0.1", args.port, reuse_address=True)
    port = server.sockets[0].getsockname()[1]
    with open(args.port_file + ".part", "w") as f:
        f.write("%d\n" % port)
    os.rename(args.port_file + ".part", args.port_file)
    try:
        await asyncio.sleep(args.lifetime)
    finally:
        server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("folder")
    parser.add_argument("port_file")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--accept", type=int, default=None)
    parser.add_argument("--lifetime", type=float, default=120)
    asyncio.run(serve(parser.parse_args()))


if __name__ == "__main__":
    main()
