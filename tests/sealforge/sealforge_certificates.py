"""Certificates made the way an authority or an earlier run would have left them, for the
tests that read "fullchain.pem" back."""

import datetime

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

# The reader looks at the expiry only, so one fast key serves every certificate.
_KEY = ec.generate_private_key(ec.SECP256R1())


def utc_now():
    return datetime.datetime.now(datetime.timezone.utc)


def certificate_pem(expires_in, name="renewal.example"):
    """A PEM certificate whose validity ends `expires_in` (a timedelta) from now."""
    not_after = utc_now() + expires_in
    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
    certificate = (
        x509.CertificateBuilder()
        .subject_name(subject)
        .issuer_name(subject)
        .public_key(_KEY.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(not_after - datetime.timedelta(days=400))
        .not_valid_after(not_after)
        .sign(_KEY, hashes.SHA256())
    )
    return certificate.public_bytes(serialization.Encoding.PEM)


def write_chain(directory, *pems, line_end=b"\n"):
    """Writes the certificates, first one first, as "fullchain.pem" into directory."""
    directory.mkdir(parents=True, exist_ok=True)
    data = b"".join(pems).replace(b"\n", line_end)
    path = directory / "fullchain.pem"
    path.write_bytes(data)
    return path
