#!/usr/bin/env python3
# capture_xwd.py <Xvfb_screen0> <picture.png>: the screen of an Xvfb started
# with -fbdir (a 24-bit XWD file it keeps up to date) saved as an RGB PNG.
import struct
import sys
import zlib

donnees = open(sys.argv[1], "rb").read()
entete = struct.unpack(">25I", donnees[:100])
taille_entete, largeur, hauteur, octets_ligne, couleurs = entete[0], entete[4], entete[5], entete[12], entete[19]
if entete[11] != 32:
    sys.exit("capture_xwd.py: %d bits per pixel, 32 expected" % entete[11])
debut = taille_entete + couleurs * 12
lignes = []
for y in range(hauteur):
    ligne = donnees[debut + y * octets_ligne: debut + y * octets_ligne + largeur * 4]
    rvb = bytearray(largeur * 3)
    rvb[0::3], rvb[1::3], rvb[2::3] = ligne[2::4], ligne[1::4], ligne[0::4]
    lignes.append(b"\0" + bytes(rvb))


def bloc(nature, contenu):
    return (struct.pack(">I", len(contenu)) + nature + contenu
            + struct.pack(">I", zlib.crc32(nature + contenu) & 0xFFFFFFFF))


with open(sys.argv[2], "wb") as sortie:
    sortie.write(b"\x89PNG\r\n\x1a\n"
                 + bloc(b"IHDR", struct.pack(">IIBBBBB", largeur, hauteur, 8, 2, 0, 0, 0))
                 + bloc(b"IDAT", zlib.compress(b"".join(lignes), 6))
                 + bloc(b"IEND", b""))
