#include "reglages_x.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <vector>

namespace
{
// The format's integers in this machine's order, announced in the first byte.
void ajouter32 (std::vector<unsigned char>& octets, uint32_t valeur)
{
    const auto* p = reinterpret_cast<const unsigned char*> (&valeur);
    octets.insert (octets.end(), p, p + 4);
}

void ajouter16 (std::vector<unsigned char>& octets, uint16_t valeur)
{
    const auto* p = reinterpret_cast<const unsigned char*> (&valeur);
    octets.insert (octets.end(), p, p + 2);
}

// Text padded with zeros to a multiple of four bytes.
void ajouterTexte (std::vector<unsigned char>& octets, const std::string& texte)
{
    octets.insert (octets.end(), texte.begin(), texte.end());
    octets.resize ((octets.size() + 3) & ~(size_t) 3, 0);
}

bool ordreMachineMsb()
{
    const uint16_t un = 1;
    return *reinterpret_cast<const unsigned char*> (&un) == 0;
}
} // namespace

bool ReglagesX::demarrer (const std::string& affichage, const std::map<std::string, std::string>& reglages,
                          std::string& erreur)
{
    arreter();
    d = XOpenDisplay (affichage.c_str());
    if (d == nullptr)
    {
        erreur = "cannot reach " + affichage;
        return false;
    }
    const Atom selection = XInternAtom (d, "_XSETTINGS_S0", False);
    if (XGetSelectionOwner (d, selection) != None)
    {
        erreur = "another XSETTINGS manager holds _XSETTINGS_S0 on " + affichage;
        arreter();
        return false;
    }
    fenetre = XCreateSimpleWindow (d, DefaultRootWindow (d), -10, -10, 1, 1, 0, 0, 0);
    for (const auto& [nom, valeur] : reglages)
        liste[nom] = { valeur, 0 };
    publier();

    // The timestamp of a property change stands for "now" in the MANAGER message.
    XSelectInput (d, fenetre, PropertyChangeMask);
    XChangeProperty (d, fenetre, XInternAtom (d, "_VELMORA_HEURE", False), XA_STRING, 8, PropModeReplace, nullptr,
                     0);
    XEvent e;
    XWindowEvent (d, fenetre, PropertyChangeMask, &e);
    const Time heure = e.xproperty.time;
    XSetSelectionOwner (d, selection, fenetre, heure);
    if (XGetSelectionOwner (d, selection) != fenetre)
    {
        erreur = "could not take _XSETTINGS_S0 on " + affichage;
        arreter();
        return false;
    }
    XEvent annonce {};
    annonce.xclient.type = ClientMessage;
    annonce.xclient.window = DefaultRootWindow (d);
    annonce.xclient.message_type = XInternAtom (d, "MANAGER", False);
    annonce.xclient.format = 32;
    annonce.xclient.data.l[0] = (long) heure;
    annonce.xclient.data.l[1] = (long) selection;
    annonce.xclient.data.l[2] = (long) fenetre;
    XSendEvent (d, DefaultRootWindow (d), False, StructureNotifyMask, &annonce);
    XSync (d, False);
    return true;
}

void ReglagesX::changer (const std::string& nom, const std::string& valeur)
{
    if (d == nullptr)
        return;
    liste[nom] = { valeur, 0 };
    publier();
}

// The list as the XSETTINGS format lays it out: byte order, three bytes of
// padding, the list's serial, the number of settings; then for each setting
// its type (1, a string), a byte of padding, the name's length, the name, the
// serial of its last change, the value's length and the value. A client takes
// again only the settings whose serial is newer than the list it had.
void ReglagesX::publier()
{
    ++serie;
    for (auto& [nom, reglage] : liste)
        if (reglage.serie == 0)
            reglage.serie = serie;
    std::vector<unsigned char> octets { (unsigned char) (ordreMachineMsb() ? MSBFirst : LSBFirst), 0, 0, 0 };
    ajouter32 (octets, serie);
    ajouter32 (octets, (uint32_t) liste.size());
    for (const auto& [nom, reglage] : liste)
    {
        octets.push_back (1);
        octets.push_back (0);
        ajouter16 (octets, (uint16_t) nom.size());
        ajouterTexte (octets, nom);
        ajouter32 (octets, reglage.serie);
        ajouter32 (octets, (uint32_t) reglage.valeur.size());
        ajouterTexte (octets, reglage.valeur);
    }
    const Atom propriete = XInternAtom (d, "_XSETTINGS_SETTINGS", False);
    XChangeProperty (d, fenetre, propriete, propriete, 8, PropModeReplace, octets.data(), (int) octets.size());
    XSync (d, False);
}

void ReglagesX::arreter()
{
    if (d == nullptr)
        return;
    if (fenetre != 0)
        XDestroyWindow (d, fenetre);
    XCloseDisplay (d);
    d = nullptr;
    fenetre = 0;
    liste.clear();
}

bool tacherFenetre (const std::string& affichage, unsigned long fenetre, int x, int y, int largeur, int hauteur,
                    unsigned long couleur)
{
    Display* d = XOpenDisplay (affichage.c_str());
    if (d == nullptr)
        return false;
    GC gc = XCreateGC (d, fenetre, 0, nullptr);
    XSetSubwindowMode (d, gc, IncludeInferiors);
    XSetForeground (d, gc, couleur);
    XFillRectangle (d, fenetre, gc, x, y, (unsigned) largeur, (unsigned) hauteur);
    XFreeGC (d, gc);
    XSync (d, False);
    XCloseDisplay (d);
    return true;
}
