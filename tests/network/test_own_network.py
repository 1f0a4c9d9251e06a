"""The network of its own that scripts/test runs every test in (scripts/own-network): only
loopback, names answered by a resolver on loopback, and a run that fails when anything was sent
to an address outside loopback, whatever the command's own status. Each case runs the wrapper
again, in a network of its own inside the suite's, so that what a case sends outside counts
there and not in the suite's."""
import argparse
import json
import os
import subprocess
import sys
import tempfile
import unittest

ARGS = None

# Reaches for an address of the documentation ranges (RFC 5737, RFC 3849), which no machine has,
# and ignores that it cannot: the command itself succeeds.
REACH_OUT = """
import socket, sys
kind, host, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
try:
    if kind == "tcp":
        socket.create_connection((host, port), timeout=10).close()
    else:
        family = socket.AF_INET6 if ":" in host else socket.AF_INET
        socket.socket(family, socket.SOCK_DGRAM).sendto(b"x", (host, port))
except OSError:
    pass
"""

# A service and its client on loopback, found by name.
ON_LOOPBACK = """
import socket
server = socket.create_server(("127.0.0.1", 0))
client = socket.create_connection(("localhost", server.getsockname()[1]), timeout=10)
server.accept()[0].sendall(b"ok")
assert client.recv(2) == b"ok"
"""


def own_network(*command):
    return subprocess.run([ARGS.own_network, *command], capture_output=True, text=True, timeout=60)


class OwnNetwork(unittest.TestCase):
    def test_a_packet_sent_outside_fails_the_run_and_names_its_address(self):
        rows = [
            ("TCP", "tcp", "192.0.2.1", "80"),
            ("UDP", "udp", "198.51.100.7", "53"),
            ("TCP over IPv6", "tcp", "2001:db8::1", "443"),
            ("UDP over IPv6", "udp", "2001:db8::2", "53"),
        ]
        for name, kind, host, port in rows:
            with self.subTest(name):
                done = own_network(sys.executable, "-c", REACH_OUT, kind, host, port)
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("sent to addresses outside loopback", done.stderr)
                self.assertIn(host, done.stderr)

    def test_loopback_alone_passes_and_the_commands_status_is_kept(self):
        rows = [
            ("a service and its client on loopback", [sys.executable, "-c", ON_LOOPBACK], 0),
            ("a command that fails", ["sh", "-c", "exit 3"], 3),
        ]
        for name, command, status in rows:
            with self.subTest(name):
                done = own_network(*command)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn("no packet left loopback", done.stderr)

    def test_only_loopback_is_there(self):
        done = own_network("ip", "-o", "link", "show")
        self.assertEqual(done.returncode, 0, done.stderr)
        links = [line.split(": ")[1] for line in done.stdout.splitlines()]
        self.assertEqual(links, ["lo"])
        self.assertIn("UP", done.stdout)

    def test_names_are_answered_on_loopback_and_others_do_not_exist(self):
        """localhost from the private hosts file; any other name, a placeholder of the tool's
        among them, is one the resolver on loopback says does not exist (not one it could not
        be asked about)."""
        lookup = ("import socket, sys\n"
                  "try:\n"
                  "    print(' '.join(sorted({a[4][0] for a in socket.getaddrinfo(sys.argv[1], 80)})))\n"
                  "except socket.gaierror as error:\n"
                  "    print('EAI_NONAME' if error.errno == socket.EAI_NONAME else error)\n")
        rows = [
            ("localhost", "localhost", {"127.0.0.1", "::1"}),
            ("a placeholder host", "promotion.example.invalid", {"EAI_NONAME"}),
            ("the not-resolved case of the HTTP tests", "host.invalid", {"EAI_NONAME"}),
            ("a name that exists on the internet", "example.com", {"EAI_NONAME"}),
        ]
        for name, host, answers in rows:
            with self.subTest(name):
                done = own_network(sys.executable, "-c", lookup, host)
                self.assertEqual(done.returncode, 0, done.stderr)
                got = set(done.stdout.split())
                self.assertTrue(got and got <= answers, done.stdout)

    def test_check_fails_outside_a_network_of_its_own(self):
        # unshare --net alone: a private network, but not one the wrapper made.
        done = subprocess.run(["unshare", "--net", ARGS.own_network, "--check"], capture_output=True, text=True,
                              timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertIn("not a network of its own", done.stderr)

    def test_where_no_namespace_can_be_made_nothing_runs(self):
        """A machine that allows no namespace (here an unshare that fails as it does there): the
        wrapper says why and does not run the command on the machine's network."""
        with tempfile.TemporaryDirectory() as folder:
            fake = os.path.join(folder, "unshare")
            with open(fake, "w") as script:
                script.write("#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n")
            os.chmod(fake, 0o755)
            ran = os.path.join(folder, "ran")
            done = subprocess.run([ARGS.own_network, "touch", ran], capture_output=True, text=True, timeout=60,
                                  env=dict(os.environ, PATH=f"{folder}:{os.environ['PATH']}"))
            self.assertEqual(done.returncode, 1)
            self.assertIn("cannot make a network of its own", done.stderr)
            self.assertIn("Operation not permitted", done.stderr)
            self.assertFalse(os.path.exists(ran))

    def test_every_test_of_the_suite_needs_the_network(self):
        if not ARGS.build_dir:
            self.skipTest("no build folder given")
        listed = subprocess.run(["ctest", "--test-dir", ARGS.build_dir, "--show-only=json-v1"], capture_output=True,
                                text=True, check=True)
        tests = json.loads(listed.stdout)["tests"]
        self.assertTrue(tests)
        without = []
        for test in tests:
            properties = {p["name"]: p["value"] for p in test.get("properties", [])}
            if "FIXTURES_SETUP" in properties or "FIXTURES_CLEANUP" in properties:
                continue
            if "own_network" not in properties.get("FIXTURES_REQUIRED", []):
                without.append(test["name"])
        self.assertEqual(without, [])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--own-network", required=True)
    parser.add_argument("--build-dir")
    ARGS, rest = parser.parse_known_args()
    program = unittest.main(argv=[sys.argv[0], *rest], verbosity=2, exit=False)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
