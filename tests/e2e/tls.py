"""HTTPS for one test alone, leaving the machine as it was: a throwaway certificate authority made
with openssl, trusted by the tool's browser through an NSS database in a temporary HOME and by
libcurl through a bundle mounted over its default one inside the test's own mount namespace (see
xsession.give_names_to_loopback)."""
import os
import shutil
import subprocess
import sys
import tempfile

import xsession

MAKE_CERTIFICATES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support",
                                 "make-test-certificates")
# libcurl's own default (curl-config --ca on Debian).
LIBCURL_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


class Certificates:
    """An authority and a server certificate it signed for `names` and 127.0.0.1, in a temporary
    folder: `authority` (to trust), `certificate` (the server's, then the authority's) and `key`."""

    def __init__(self, names):
        self.folder = tempfile.mkdtemp(prefix="luckycode-tls-")
        made = subprocess.run([MAKE_CERTIFICATES, self.folder, *names], capture_output=True, text=True)
        if made.returncode != 0:
            raise RuntimeError(f"the test certificates were not made: {made.stderr.strip()}")
        self.authority = os.path.join(self.folder, "ca.pem")
        self.certificate = os.path.join(self.folder, "server.pem")
        self.key = os.path.join(self.folder, "server.key")

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def browser_home(authority):
    """A temporary HOME whose NSS database (where Chromium on Linux looks, the off-the-record
    profile too) trusts `authority` to identify servers. The caller removes it."""
    home = tempfile.mkdtemp(prefix="luckycode-home-")
    database = "sql:" + os.path.join(home, ".pki", "nssdb")
    os.makedirs(os.path.join(home, ".pki", "nssdb"))
    for command in (["certutil", "-N", "-d", database, "--empty-password"],
                    ["certutil", "-A", "-d", database, "-n", "luckycode test authority", "-t", "C,,",
                     "-i", authority]):
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode != 0:
            shutil.rmtree(home, ignore_errors=True)
            raise RuntimeError(f"{' '.join(command)} failed: {done.stderr.strip()}")
    return home


def trust_in_libcurl(authority):
    """Adds `authority` to the bundle libcurl trusts by default, for this mount namespace alone:
    a copy of the system's bundle with it added is mounted over the bundle's path. Only ever call
    it in a namespace of the test's own. Ends the script saying why when it cannot be done."""
    if os.environ.get(xsession.PRIVATE_HOSTS_MARK) != "1":
        sys.exit("trust_in_libcurl outside a mount namespace of the test's own would change the machine")
    if not os.path.isfile(LIBCURL_BUNDLE):
        sys.exit(f"{LIBCURL_BUNDLE} is missing (ca-certificates)")
    folder = tempfile.mkdtemp(prefix="luckycode-bundle-")
    bundle = os.path.join(folder, "ca-certificates.crt")
    with open(LIBCURL_BUNDLE) as system, open(authority) as added, open(bundle, "w") as out:
        out.write(system.read().rstrip("\n") + "\n" + added.read())
    mounted = subprocess.run(["mount", "--bind", bundle, LIBCURL_BUNDLE], capture_output=True, text=True)
    # The mount keeps the file for as long as the namespace lives.
    shutil.rmtree(folder, ignore_errors=True)
    if mounted.returncode != 0:
        sys.exit(f"'mount --bind' of the test bundle failed: {mounted.stderr.strip()}")


def tools_available():
    return all(shutil.which(tool) for tool in ("openssl", "certutil", "xclip"))
