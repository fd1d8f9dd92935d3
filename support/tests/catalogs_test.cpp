// The German catalogues as the build made them: every text the program looks
// up, in the domain where it is looked up.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "support/embeddedcatalogs.h"
#include "support/gettext.h"

namespace {

// Pairs a msgid with the translation that the German catalogue must give for it. The tables built
// from it are the expected side of the comparisons; the actual side comes either from an MO file
// parsed by ReadMo or from the look-up functions. Both members point to string literals, which
// last as long as the program, so a Text owns nothing and can be copied into the vectors of
// kNamedDomains without care for lifetimes.
struct Text {
  // The key of the look-up, matched byte for byte. Accelerator marks, placeholders, line breaks
  // and outer blanks all count, so "&Quit" and "Quit" would be two different keys. When a text
  // changes in the program, it has to change here and in the catalogue too, or the test reports it
  // as missing.
  const char* en;
  // The expected translation in UTF-8, the encoding UseLanguage asks Boost for, compared without
  // any trimming. The entry for " - unknown", for example, expects "- unbekannt" without the
  // leading blank, and a catalogue that put the blank back would fail.
  const char* de;
};

// The program's own texts: the main window's form, its run-time texts and the
// disk-characteristics dialog's form; a text shared by two groups is one entry.
const Text kDefault[] = {
    {"Orvane", "Orvane"},
    {"$00 - Empty", "$00 - Leer"},
    {"$01 - FAT12 (<15MB)", "$01 - FAT12 (<15MB)"},
    {"$04 - FAT16 (<32MB)", "$04 - FAT16 (<32MB)"},
    {"$05 - ext. DOS (<2GB)", "$05 - erw. DOS (<2GB)"},
    {"$06 - FAT 16 (<2GB)", "$06 - FAT 16 (<2GB)"},
    {"$07 - NTFS", "$07 - NTFS"},
    {"$0B - FAT 32 (<2TB)", "$0B - FAT 32 (<2TB)"},
    {"$0C - FAT 32 (<2TB,LBA)", "$0C - FAT 32 (<2TB,LBA)"},
    {"$0E - FAT 16 (<2GB,LBA)", "$0E - FAT 16 (<2GB,LBA)"},
    {"$0F - ext. DOS (<2GB,LBA)", "$0F - erw. DOS (<2GB,LBA)"},
    {"$16 - hidden FAT 16", "$16 - verstecktes FAT 16"},
    {"$17 - hidden NTFS", "$17 - verstecktes NTFS"},
    {"$1B - hidden FAT 32", "$1B - verstecktes FAT 32"},
    {"$82 - Linux swap", "$82 - Linux swap"},
    {"$83 - Linux ext2", "$83 - Linux ext2"},
    {"$FF - unknown", "$FF - unbekannt"},
    {"&File", "&Datei"},
    {"&Info", "&Info"},
    {"&Quit", "&Ende"},
    {"&load", "&laden"},
    {"&save as ..", "&sichern als .."},
    {"Active", "Aktiv"},
    {"Cylinders:", "Zylinder:"},
    {"Disk characteristics:", "Festplatten-Eigenschaften:"},
    {"Edit partition 1:", "Partition 1 bearbeiten:"},
    {"End - Cyl.", "Ende - Zyl."},
    {"Head", "Kopf"},
    {"Heads:", "Köpfe:"},
    {"Number of sectors:", "Anzahl Sektoren:"},
    {"Part 1:", "Part. 1:"},
    {"Part 2:", "Part. 2:"},
    {"Part 3:", "Part. 3:"},
    {"Part 4:", "Part. 4:"},
    {"Sector", "Sektor"},
    {"Sectors:", "Sektoren:"},
    {"Start - Cyl.", "Start - Zyl."},
    {"Startsector:", "Startsektor:"},
    {"Type", "Typ"},
    {"Update table", "Aktualisieren"},
    {" - unknown", "- unbekannt"},
    {"%u. Partition", "%u. Partition"},
    {"Cancel", "Abbrechen"},
    {"Default MBR loaded", "Standard-MBR geladen"},
    {"Default MBR not found!", "Standard-MBR nicht gefunden!"},
    {"Edit partition %u:", "Partition %u bearbeiten:"},
    {"End cyl", "End-Zyl"},
    {"End head", "End-Kopf"},
    {"End sector", "End-Sekt"},
    {"Error reading from:", "Fehler beim Lesen von:"},
    {"Illegal type value", "Unbekannter Typen-Wert"},
    {"Load MBR from file", "MBR aus Datei laden"},
    {"MBR loaded from: ", "MBR geladen von: "},
    {"Partition", "Partition"},
    {"Partition %u:", "Partition %u:"},
    {"Save MBR to file", "MBR in Datei sichern"},
    {"Saved MBRs", "gesicherte MBRs"},
    {"Start cyl", "Start-Zyl"},
    {"Start head", "Start-Kopf"},
    {"Start sector", "Start-Sekt"},
    {"all", "alle"},
    {"Define disk characteristcs", "Festplatten-Eigenschaften"},
    {"OK", "OK"},
};

// Messages the main window adds to those texts, for cases that would
// otherwise fail without a word.
const Text kDefaultAdded[] = {
    {"The disk has 0 heads or 0 sectors per track: no CHS address can be computed.",
     "Die Platte hat 0 Köpfe oder 0 Sektoren je Spur: keine CHS-Adresse berechenbar."},
    // The desktop editor: recent files, undo, the unsaved question, sfdisk scripts.
    {"&recent files", "&zuletzt geladen"},
    {"&Export sfdisk script…", "sfdisk-Skript &exportieren…"},
    {"&Import sfdisk script…", "sfdisk-Skript &importieren…"},
    {"&Edit", "&Bearbeiten"},
    {"&Undo", "&Rückgängig"},
    {"&Redo", "&Wiederherstellen"},
    {"The partition table has changes that are not saved. Save them?",
     "Die Partitionstabelle hat Änderungen, die nicht gesichert sind. Sichern?"},
    {"Number of sectors cut to %s: the disk ends at cylinder %u.",
     "Anzahl Sektoren gekürzt auf %s: die Platte endet mit Zylinder %u."},
    {"sfdisk scripts", "sfdisk-Skripte"},
    {"Export sfdisk script", "sfdisk-Skript exportieren"},
    {"Import sfdisk script", "sfdisk-Skript importieren"},
    {"The file is too long for an sfdisk script:", "Die Datei ist zu lang für ein sfdisk-Skript:"},
    {"Partition %u of the script has no room for its extended boot record in an extended partition: nothing is "
     "taken.",
     "Partition %u des Skripts hat in keiner erweiterten Partition Platz für ihren erweiterten Bootsatz: nichts wird "
     "übernommen."},
    {"The script is for a \"%s\" partition table; an MBR image holds a \"dos\" table only.",
     "Das Skript beschreibt eine \"%s\"-Partitionstabelle; ein MBR-Abbild enthält nur eine \"dos\"-Tabelle."},
    {"The script is for sectors of %s bytes; an MBR image holds 512-byte sectors only.",
     "Das Skript ist für Sektoren von %s Bytes; ein MBR-Abbild enthält nur Sektoren von 512 Bytes."},
    {"Line %u: only \"unit: sectors\" is understood, not \"%s\".",
     "Zeile %u: nur \"unit: sectors\" wird verstanden, nicht \"%s\"."},
    {"Line %u: unknown header \"%s\".", "Zeile %u: unbekannte Kopfzeile \"%s\"."},
    {"Line %u: \"%s\" is not understood.", "Zeile %u: \"%s\" wird nicht verstanden."},
    {"Line %u: \"%s\" is not a number of sectors.", "Zeile %u: \"%s\" ist keine Anzahl von Sektoren."},
    {"Line %u: \"%s\" is beyond what an MBR entry holds (4294967295 sectors).",
     "Zeile %u: \"%s\" ist mehr, als ein MBR-Eintrag fasst (4294967295 Sektoren)."},
    {"Line %u: \"%s\" is not an MBR partition type.", "Zeile %u: \"%s\" ist kein MBR-Partitionstyp."},
    {"Line %u: a partition needs start= and size=.", "Zeile %u: eine Partition braucht start= und size=."},
    {"Line %u: \"%s\" names no partition number.", "Zeile %u: \"%s\" nennt keine Partitionsnummer."},
    {"Line %u: partition %s is given twice.", "Zeile %u: Partition %s ist doppelt angegeben."},
};

// orvane at the standard of a desktop editor: the usage text, today's
// partition types, sizes and the lines of the panel, the map's free space.
const Text kDefaultDesktop[] = {
    {"Usage: orvane [/lang:de | /lang:en] [FILE]\n       orvane --help | --version\n\nEdits the partition table of an MBR image file (the 520-byte file that\nvorstal saves from a disk: the disk's geometry and its first sector).\norvane never touches a disk.\n\n  FILE        the image file to load; without it, the first dialog asks\n              for one (cancel it to start from Default.mbr)\n  /lang:de    German texts (/lang:en English; also -lang:de, /l:de)\n  --help      this text\n  --version   the program's version\n",
     "Aufruf: orvane [/lang:de | /lang:en] [DATEI]\n        orvane --help | --version\n\nBearbeitet die Partitionstabelle einer MBR-Abbilddatei (der 520 Bytes\nlangen Datei, die vorstal von einer Platte sichert: die Geometrie der\nPlatte und ihr erster Sektor). orvane greift nie auf eine Platte zu.\n\n  DATEI       die zu ladende Abbilddatei; ohne sie fragt der erste Dialog\n              nach einer (abbrechen: Start mit Default.mbr)\n  /lang:de    deutsche Texte (/lang:en englische; auch -lang:de, /l:de)\n  --help      dieser Text\n  --version   die Version des Programms\n"},
    {"orvane: unknown option %s",
     "orvane: unbekannte Option %s"},
    {"Try \"orvane --help\" for the options.",
     "\"orvane --help\" nennt die Optionen."},
    {"$8E - Linux LVM",
     "$8E - Linux LVM"},
    {"$A5 - FreeBSD",
     "$A5 - FreeBSD"},
    {"$A6 - OpenBSD",
     "$A6 - OpenBSD"},
    {"$A9 - NetBSD",
     "$A9 - NetBSD"},
    {"$DA - Non-FS data",
     "$DA - kein Dateisystem"},
    {"$E8 - LUKS",
     "$E8 - LUKS"},
    {"$EE - GPT protective",
     "$EE - GPT-Schutz"},
    {"$EF - EFI system",
     "$EF - EFI-System"},
    {"$FB - VMware VMFS",
     "$FB - VMware VMFS"},
    {"$FC - VMware VMKCORE",
     "$FC - VMware VMKCORE"},
    {"$FD - Linux RAID",
     "$FD - Linux-RAID"},
    {"%s sectors of %u bytes",
     "%s Sektoren zu %u Bytes"},
    {"The CHS bytes of this entry are zero: it is shown from its sector numbers, and \"Update table\" writes them for this geometry.",
     "Die CHS-Bytes dieses Eintrags sind null: er wird nach seinen Sektornummern gezeigt, und \"Aktualisieren\" schreibt sie für diese Geometrie."},
    {"The CHS bytes of this entry were written for another geometry: it is shown from its sector numbers, and \"Update table\" rewrites them for this one.",
     "Die CHS-Bytes dieses Eintrags wurden für eine andere Geometrie geschrieben: er wird nach seinen Sektornummern gezeigt, und \"Aktualisieren\" schreibt sie für diese neu."},
    {"CHS bytes zero: shown from the sector numbers; \"Update table\" writes them for this geometry.",
     "CHS-Bytes null: nach den Sektornummern gezeigt; \"Aktualisieren\" schreibt sie für diese Geometrie."},
    {"CHS bytes of another geometry: shown from the sector numbers; \"Update table\" rewrites them.",
     "CHS-Bytes einer anderen Geometrie: nach den Sektornummern gezeigt; \"Aktualisieren\" schreibt sie neu."},
    {"unallocated",
     "nicht belegt"},
    {"Sectors %1 to %2",
     "Sektoren %1 bis %2"},
    // The logical partitions of the chain file beside the image.
    {"A logical partition of the chain file beside the image.",
     "Eine logische Partition der Kettendatei neben dem Abbild."},
    {"The chain file %s beside the image cannot be read (%u): its logical partitions are not shown.",
     "Die Kettendatei %s neben dem Abbild kann nicht gelesen werden (%u): ihre logischen Partitionen werden nicht gezeigt."},
    {"not a regular file", "keine reguläre Datei"},
    {"%s beside the image is not a chain file: it is not used.",
     "%s neben dem Abbild ist keine Kettendatei: sie wird nicht verwendet."},
    {"The chain file %s belongs to another disk (its disk signature or extended partition differs): its logical "
     "partitions are not shown.",
     "Die Kettendatei %s gehört zu einer anderen Platte (ihre Datenträgerkennung oder erweiterte Partition weicht ab): "
     "ihre logischen Partitionen werden nicht gezeigt."},
    {"The logical partitions of %s are shown as rows 5 and on; a save writes them beside the image.",
     "Die logischen Partitionen aus %s stehen in den Zeilen ab 5; Sichern schreibt sie neben das Abbild."},
    // The document: saving, and the logical partitions edited like the entries.
    {"Sa&ve", "Si&chern"},
    {"&Add logical partition", "Logische Partition &anlegen"},
    {"Re&move logical partition", "Logische Partition ent&fernen"},
    {"The extended partition has no free room for another logical partition.",
     "Die erweiterte Partition hat keinen freien Platz für eine weitere logische Partition."},
    {"first sector %1 (at %2), %3 sectors (%4)", "erster Sektor %1 (bei %2), %3 Sektoren (%4)"},
    {"A logical partition must start after its extended boot record (sector %s): nothing is changed.",
     "Eine logische Partition muss hinter ihrem erweiterten Bootsatz (Sektor %s) beginnen: nichts wird geändert."},
    {"The extended partition no longer starts at sector %s, where the chain of its logical partitions starts: "
     "nothing is saved.",
     "Die erweiterte Partition beginnt nicht mehr bei Sektor %s, wo die Kette ihrer logischen Partitionen beginnt: "
     "nichts wird gesichert."},
    {"The chain file %s could not be put back as it was: %u", "Die Kettendatei %s konnte nicht wiederhergestellt werden: %u"},
    {"%s is not a chain file: it is not replaced, and nothing is saved.",
     "%s ist keine Kettendatei: sie wird nicht ersetzt, und nichts wird gesichert."},
};

// The table check in the main window: its texts, the severities and the sentences of the findings.
const Text kTableCheck[] = {
    {"Table check:",
     "Prüfung der Tabelle:"},
    {"No findings: nothing in the partition table looks wrong.",
     "Keine Befunde: an der Partitionstabelle fällt nichts auf."},
    {"The partition table has errors:",
     "Die Partitionstabelle hat Fehler:"},
    {"Save it anyway?",
     "Trotzdem sichern?"},
    {"Error",
     "Fehler"},
    {"Warning",
     "Warnung"},
    {"Note",
     "Hinweis"},
    {"The sector does not end with the signature 0x55 0xAA, so a BIOS does not start from this disk and operating systems ignore its partition table.",
     "Der Sektor endet nicht mit der Signatur 0x55 0xAA, daher startet kein BIOS von dieser Platte, und Betriebssysteme übergehen ihre Partitionstabelle."},
    {"Entry %1 has the boot flag %2, but only $00 (not active) and $80 (active) are valid, so a boot program refuses the whole table.",
     "Eintrag %1 hat das Boot-Kennzeichen %2, gültig sind aber nur $00 (nicht aktiv) und $80 (aktiv), daher weist ein Boot-Programm die ganze Tabelle zurück."},
    {"Entries %1 are all marked active, but only one entry may be, so a boot program refuses the whole table.",
     "Die Einträge %1 sind alle als aktiv markiert, das darf aber nur einer sein, daher weist ein Boot-Programm die ganze Tabelle zurück."},
    {"Entries %1 and %2 share the sectors %3 to %4, so writing to one of them destroys data of the other.",
     "Die Einträge %1 und %2 teilen sich die Sektoren %3 bis %4, daher zerstört Schreiben in den einen Daten des anderen."},
    {"Entry %1 starts at sector 0, the sector of the partition table itself, which a file system there would overwrite.",
     "Eintrag %1 beginnt bei Sektor 0, dem Sektor der Partitionstabelle selbst, den ein Dateisystem dort überschreiben würde."},
    {"Entry %1 ends at sector %2, but the disk's last sector is %3, so the end of the partition does not exist.",
     "Eintrag %1 endet bei Sektor %2, der letzte Sektor der Platte ist aber %3, daher gibt es das Ende der Partition nicht."},
    {"Entry %1 ends at sector %2, but a disk of %3 cylinders with %4 heads and %5 sectors per track has fewer than %6 sectors, so the partition runs past the end of the disk.",
     "Eintrag %1 endet bei Sektor %2, eine Platte mit %3 Zylindern, %4 Köpfen und %5 Sektoren je Spur hat aber weniger als %6 Sektoren, daher reicht die Partition über das Ende der Platte hinaus."},
    {"Entry %1 starts at sector %2, inside the first track (sectors 1 to %3), which is kept free for the boot program.",
     "Eintrag %1 beginnt bei Sektor %2, in der ersten Spur (Sektoren 1 bis %3), die für das Boot-Programm frei bleibt."},
    {"The start of entry %1 is stored as cylinder/head/sector %2, but its first sector %3 is %4 in this geometry, so programs that address by CHS look in the wrong place.",
     "Der Anfang von Eintrag %1 ist als Zylinder/Kopf/Sektor %2 gespeichert, sein erster Sektor %3 ist in dieser Geometrie aber %4, daher suchen Programme, die über CHS adressieren, an der falschen Stelle."},
    {"The end of entry %1 is stored as cylinder/head/sector %2, but its last sector %3 is %4 in this geometry, so programs that address by CHS look in the wrong place.",
     "Das Ende von Eintrag %1 ist als Zylinder/Kopf/Sektor %2 gespeichert, sein letzter Sektor %3 ist in dieser Geometrie aber %4, daher suchen Programme, die über CHS adressieren, an der falschen Stelle."},
    {"The CHS addresses of entry %1 are written for 255 heads and 63 sectors per track, as Linux partitioning tools do, not for this disk's %2 heads and %3 sectors per track, which matters only to programs that boot through CHS.",
     "Die CHS-Adressen von Eintrag %1 sind, wie Linux-Partitionierprogramme sie schreiben, für 255 Köpfe und 63 Sektoren je Spur berechnet, nicht für die %2 Köpfe und %3 Sektoren je Spur dieser Platte, was nur Programme betrifft, die über CHS booten."},
    {"The CHS addresses of entries %1 and %2 are written for 255 heads and 63 sectors per track, as Linux partitioning tools do, not for this disk's %3 heads and %4 sectors per track, which matters only to programs that boot through CHS.",
     "Die CHS-Adressen der Einträge %1 und %2 sind, wie Linux-Partitionierprogramme sie schreiben, für 255 Köpfe und 63 Sektoren je Spur berechnet, nicht für die %3 Köpfe und %4 Sektoren je Spur dieser Platte, was nur Programme betrifft, die über CHS booten."},
    {"The CHS addresses of entry %1 are written for 255 heads and 63 sectors per track, as Linux partitioning tools do, not for the %2 heads and %3 sectors per track in the image file's header, which matters only to programs that boot through CHS.",
     "Die CHS-Adressen von Eintrag %1 sind, wie Linux-Partitionierprogramme sie schreiben, für 255 Köpfe und 63 Sektoren je Spur berechnet, nicht für die %2 Köpfe und %3 Sektoren je Spur aus den Geometriedaten des MBR-Abbilds, was nur Programme betrifft, die über CHS booten."},
    {"The CHS addresses of entries %1 and %2 are written for 255 heads and 63 sectors per track, as Linux partitioning tools do, not for the %3 heads and %4 sectors per track in the image file's header, which matters only to programs that boot through CHS.",
     "Die CHS-Adressen der Einträge %1 und %2 sind, wie Linux-Partitionierprogramme sie schreiben, für 255 Köpfe und 63 Sektoren je Spur berechnet, nicht für die %3 Köpfe und %4 Sektoren je Spur aus den Geometriedaten des MBR-Abbilds, was nur Programme betrifft, die über CHS booten."},
    {"Entries %1 are all extended partitions, but DOS and Windows use only one extended partition on a disk.",
     "Die Einträge %1 sind alle erweiterte Partitionen, DOS und Windows nutzen aber nur eine erweiterte Partition je Platte."},
    {"Entry %1 (type $EE) protects a GUID partition table beside other entries: in such a hybrid table both tables must be kept in step, and a change to one of them alone makes the other wrong.",
     "Eintrag %1 (Typ $EE) schützt eine GUID-Partitionstabelle neben anderen Einträgen: in einer solchen hybriden Tabelle müssen beide Tabellen übereinstimmen, und eine Änderung an nur einer macht die andere falsch."},
    {"The disk holds a GUID partition table: entry %1 (type $EE) only protects it, and the disk's partitions are listed there, not in this table.",
     "Die Platte trägt eine GUID-Partitionstabelle: Eintrag %1 (Typ $EE) schützt sie nur, und die Partitionen der Platte stehen dort, nicht in dieser Tabelle."},
    {"No entry is marked active, so a boot program that starts the active partition, as those of DOS and Windows do, finds nothing to start.",
     "Kein Eintrag ist als aktiv markiert, daher findet ein Boot-Programm, das die aktive Partition startet, wie die von DOS und Windows, nichts zu starten."},
    {"Entry %1 starts at sector %2, neither on a cylinder boundary nor on a 1 MiB boundary (a multiple of 2048 sectors), where partitioning tools place partitions.",
     "Eintrag %1 beginnt bei Sektor %2, weder an einer Zylindergrenze noch an einer 1-MiB-Grenze (einem Vielfachen von 2048 Sektoren), wo Partitionierprogramme Partitionen anlegen."},
    {"The sector holds no partition table: it lists no partitions and does not end with the signature 0x55 0xAA.",
     "Der Sektor enthält keine Partitionstabelle: er nennt keine Partitionen und endet nicht mit der Signatur 0x55 0xAA."},
    {"Logical partition %1 takes the sectors %2 to %3, but the extended partition of entry %4 holds only the sectors %5 "
     "to %6, so the logical partition lies where no partition table reserves room for it.",
     "Die logische Partition %1 belegt die Sektoren %2 bis %3, die erweiterte Partition von Eintrag %4 umfasst aber nur "
     "die Sektoren %5 bis %6, daher liegt die logische Partition, wo keine Partitionstabelle Platz für sie vorsieht."},
    {"The chain of logical partitions leads to sector %1, outside the extended partition of entry %2 (sectors %3 to %4), "
     "so partitioning tools stop there and do not see the logical partitions that follow.",
     "Die Kette der logischen Partitionen führt zu Sektor %1, außerhalb der erweiterten Partition von Eintrag %2 "
     "(Sektoren %3 bis %4), daher halten Partitionierprogramme dort an und sehen die folgenden logischen Partitionen nicht."},
};

// The expected texts of the domains other than "default". The key serves twice: as the stem of the
// MO file name and as the domain handed to DGetText. One msgid may stand under several domains, as
// "OK" does under "dialogs" and kLibraryDomain, because each domain is a catalogue of its own. The
// map is filled before main runs; that is fine for the kLibraryDomain key, since a constexpr
// constant has its value before any such initialisation starts.
const std::map<std::string, std::vector<Text>> kNamedDomains = {
    {"units",
     {{"System language", "System-Sprache"},
      {"German", "Deutsch"},
      {"English", "Englisch"},
      {"%s is no valid hex value", "%s ist kein gültiger Hex-Wert"},
      {"%s is no valid octal value", "%s ist kein gültiger Oktal-Wert"},
      {"%s is no valid binary value", "%s ist kein gültiger Binär-Wert"}}},
    {"dialogs",
     {{"OK", "OK"},
      {"Cancel", "Abbrechen"},
      {"Error: Out of Range (%s)", "Fehler: Außerhalb des Bereichs (%s)"},
      {"Error: Invalid input", "Fehler: Ungültige Eingabe"},
      {"A number of sectors, or a size such as 512K, 100M or 2G",
       "Eine Anzahl Sektoren oder eine Größe wie 512K, 100M oder 2G"},
      {"Error: Invalid input. Accepted: a number of sectors (decimal, or hexadecimal after \"$\") or a size with a "
       "binary unit, such as 512K, 100M or 2G.",
       "Fehler: Ungültige Eingabe. Möglich sind eine Anzahl Sektoren (dezimal, oder hexadezimal nach \"$\") oder "
       "eine Größe mit binärer Einheit, etwa 512K, 100M oder 2G."}}},
    {kLibraryDomain,
     {{"Information", "Information"},
      {"Error", "Fehler"},
      {"OK", "OK"},
      {"Cannot open file \"%s\". %s", "Datei %s kann nicht geöffnet werden. %s"},
      {"Cannot create file \"%s\". %s", "Datei \"%s\" kann nicht erstellt werden. %s"},
      {"File \"%s\" is in place, but its folder could not be flushed. %s",
       "Datei \"%s\" ist gespeichert, aber ihr Ordner konnte nicht auf die Platte geschrieben werden. %s"},
      {"%s is already associated with %s", "%s ist bereits mit %s verbunden"},
      {"Discard", "Verwerfen"},
      {"unknown", "unbekannt"},
      {"Folder", "Ordner"}}},
};

// The GUID partition table beside the image: the panel, the notes on the GPT
// file, the sentences of its findings and the words that fill them.
const Text kGpt[] = {
    {"GUID partition table of %s (read-only):",
     "GUID-Partitionstabelle aus %s (nur lesbar):"},
    {"No.",
     "Nr."},
    {"First sector",
     "Erster Sektor"},
    {"Last sector",
     "Letzter Sektor"},
    {"Size",
     "Größe"},
    {"Name",
     "Name"},
    {"The GPT file %s beside the image cannot be read (%u): its GUID partition table is not shown.",
     "Die GPT-Datei %s neben dem Abbild kann nicht gelesen werden (%u): ihre GUID-Partitionstabelle wird nicht gezeigt."},
    {"%s beside the image is not a GPT file: it is not used.",
     "%s neben dem Abbild ist keine GPT-Datei: sie wird nicht verwendet."},
    {"The GPT file %s was saved with another image (or this one has changed since): its GUID partition table is not shown, and vorstal refuses to restore it with this image.",
     "Die GPT-Datei %s wurde mit einem anderen Abbild gesichert (oder dieses hat sich seither geändert): ihre GUID-Partitionstabelle wird nicht gezeigt, und vorstal lehnt es ab, sie mit diesem Abbild wiederherzustellen."},
    {"The GUID partition table of %s is shown below the map, read-only: orvane never writes it.",
     "Die GUID-Partitionstabelle aus %s steht unter der Karte, nur lesbar: orvane schreibt sie nie."},
    {"The %1 GUID partition table header at sector %2 has a wrong CRC, so it is damaged and firmware and operating systems use the other copy, if that is intact.",
     "Der Kopf der GUID-Partitionstabelle (%1) in Sektor %2 hat eine falsche CRC, er ist also beschädigt, und Firmware und Betriebssysteme verwenden die andere Kopie, wenn diese intakt ist."},
    {"The partition entry array of the %1 GUID partition table (from sector %2) has a wrong CRC, so it is damaged and firmware and operating systems use the other copy, if that is intact.",
     "Die Partitionseinträge der GUID-Partitionstabelle (%1, ab Sektor %2) haben eine falsche CRC, sie sind also beschädigt, und Firmware und Betriebssysteme verwenden die andere Kopie, wenn diese intakt ist."},
    {"The %1 GUID partition table at sector %2 is damaged (%3), so only the other copy can be used.",
     "Die GUID-Partitionstabelle (%1) in Sektor %2 ist beschädigt (%3), daher kann nur die andere Kopie verwendet werden."},
    {"The %1 GUID partition table is missing at sector %2, so the disk's partitions rest on one copy alone.",
     "Die GUID-Partitionstabelle (%1) fehlt in Sektor %2, daher hängen die Partitionen der Platte an einer einzigen Kopie."},
    {"The primary and the backup GUID partition tables are both intact but differ (%1), so tools disagree on what the disk holds.",
     "Die primäre und die Sicherungs-GUID-Partitionstabelle sind beide intakt, weichen aber voneinander ab (%1), daher sind sich Programme uneins darüber, was die Platte enthält."},
    {"GPT partition %1 covers sectors %2 to %3, outside the usable sectors %4 to %5, so it overlaps the partition table or does not exist.",
     "Die GPT-Partition %1 belegt die Sektoren %2 bis %3, außerhalb der nutzbaren Sektoren %4 bis %5, daher überdeckt sie die Partitionstabelle oder existiert nicht."},
    {"GPT partitions %1 and %2 share the sectors %3 to %4, so writing to one of them destroys data of the other.",
     "Die GPT-Partitionen %1 und %2 teilen sich die Sektoren %3 bis %4, daher zerstört Schreiben in die eine Daten der anderen."},
    {"Entry %1 of the hybrid MBR covers sectors %2 to %3, but no partition of the GUID partition table does, so systems that read the MBR see another partition than those that read the GPT.",
     "Eintrag %1 des hybriden MBR belegt die Sektoren %2 bis %3, aber keine Partition der GUID-Partitionstabelle tut das, daher sehen Systeme, die den MBR lesen, eine andere Partition als jene, die die GPT lesen."},
    {"The backup GUID partition table lies at sector %1, not at the disk's last sector %2: the disk was grown or cloned onto a larger one, and its end is not used.",
     "Die Sicherungs-GUID-Partitionstabelle liegt in Sektor %1, nicht im letzten Sektor %2 der Platte: die Platte wurde vergrößert oder auf eine größere geklont, und ihr Ende wird nicht genutzt."},
    {"The protective entry %1 (type $EE) covers sectors %2 to %3, not the whole disk (sectors 1 to %4), so an MBR-only tool may take the rest for free space.",
     "Der Schutzeintrag %1 (Typ $EE) belegt die Sektoren %2 bis %3, nicht die ganze Platte (Sektoren 1 bis %4), daher hält ein Programm, das nur den MBR kennt, den Rest womöglich für freien Platz."},
    {"The disk holds a GUID partition table but its MBR has no protective entry (type $EE), so an MBR-only tool may take the disk for empty.",
     "Die Platte trägt eine GUID-Partitionstabelle, ihr MBR hat aber keinen Schutzeintrag (Typ $EE), daher hält ein Programm, das nur den MBR kennt, die Platte womöglich für leer."},
    {"primary",
     "Primärkopie"},
    {"backup",
     "Sicherungskopie"},
    {"no GPT header",
     "kein GPT-Kopf"},
    {"a revision other than 1.0",
     "eine andere Version als 1.0"},
    {"a wrong header size",
     "eine falsche Kopfgröße"},
    {"header CRC wrong",
     "CRC des Kopfes falsch"},
    {"the header does not name its own sector",
     "der Kopf nennt nicht seinen eigenen Sektor"},
    {"the other copy's sector outside the disk",
     "der Sektor der anderen Kopie außerhalb der Platte"},
    {"usable sectors outside the disk",
     "nutzbare Sektoren außerhalb der Platte"},
    {"a wrong partition entry size or count",
     "eine falsche Größe oder Anzahl der Partitionseinträge"},
    {"the partition entry array outside its place",
     "die Partitionseinträge außerhalb ihres Platzes"},
    {"partition entry array CRC wrong",
     "CRC der Partitionseinträge falsch"},
    {"disk GUID",
     "GUID der Platte"},
    {"usable sectors",
     "nutzbare Sektoren"},
    {"partition entries",
     "Partitionseinträge"},
    {"where each says the other lies",
     "wo jede die andere vermutet"},
};

// Reads the 32-bit number stored at byte offset "at" with its lowest byte first, whatever the byte
// order of the machine running the test. An offset past the end makes at() throw
// std::out_of_range, which GoogleTest by default reports as a failure of the running test, so a
// truncated table shows up as a failed test.
uint32_t Le32(const std::vector<char>& b, std::size_t at) {
  // The accumulator has to be unsigned: the top byte of the magic number is 0x95, which sets the
  // highest bit, and shifting an unsigned value drops or keeps bits in a defined way.
  uint32_t v = 0;
  // Goes from the highest byte down to the lowest, shifting what is already there up by eight
  // bits. For the bytes DE 12 04 95 the value grows as 0x95, 0x9504, 0x950412, 0x950412DE. The
  // cast to uint8_t comes first because char may be signed: 0x95 would then widen to 0xFFFFFF95
  // and the OR would spoil the upper bytes.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b.at(at + static_cast<std::size_t>(i)));
  return v;
}

// msgid -> msgstr of a little-endian GNU MO file, the header entry left out.
std::map<std::string, std::string> ReadMo(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk, which matters because the offsets in the file
  // count raw bytes. Opening is not checked here: a stream that failed to open yields no bytes,
  // and the size test below turns that into a reported failure.
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function named b instead of a vector. The stream buffer iterators take each byte as
  // it is, while the formatted ones would skip white space.
  std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<std::string, std::string> entries;
  // An MO header is seven 32-bit words, 28 bytes, so the size is tested first and Le32 then reads
  // only bytes that exist. The magic number also settles the byte order: a big-endian file would
  // read as 0xDE120495 here and be refused, which is right because all further numbers are read as
  // little-endian.
  if (b.size() < 28 || Le32(b, 0) != 0x950412deu) {
    // Records the failure without leaving the function. The ASSERT macros cannot be used here,
    // since they return without a value and this function has to return a map. The path in the
    // message also tells a wrong folder from a damaged file.
    ADD_FAILURE() << "not an MO file: " << path;
    // The empty map lets the caller carry on to its own checks; its first ASSERT_NE on a text then
    // ends the test, so one unreadable file does not produce a message for each expected text.
    return entries;
  }
  // The word at 8 is the number of strings, the word at 12 the file offset of the table for the
  // msgids, and the word at 16 that of the table for the translations. Both tables have n rows in
  // the same order, so one index joins a msgid to its translation.
  const uint32_t n = Le32(b, 8), ids = Le32(b, 12), strs = Le32(b, 16);
  // A catalogue with n = 0 skips the loop and gives an empty map without a failure from this
  // function; the callers notice it when they look for their first text.
  for (uint32_t i = 0; i < n; ++i) {
    // A table row is eight bytes, the length of the text followed by its file offset, which is why
    // the offset is read at + 4. With ids = 28 and i = 2, the length is at 28 + 16 = 44 and the
    // offset at 48. The length does not count the NUL that ends each text in the file, so the
    // string comes out without it.
    const std::string id(&b.at(Le32(b, ids + 8 * i + 4)), Le32(b, ids + 8 * i));
    // The same row layout in the second table. Building the string from pointer and length, and
    // not up to the first NUL, keeps whatever the file stores for this entry, so the comparison
    // sees the complete translation.
    const std::string str(&b.at(Le32(b, strs + 8 * i + 4)), Le32(b, strs + 8 * i));
    // The entry with the empty msgid holds the catalogue's metadata, such as its character set,
    // and is no text of the program. If it were kept, mo.size() would be one more than the number
    // of expected texts and the size comparison in the "default" test would fail.
    if (!id.empty()) entries[id] = str;
  }
  // The map holds copies, so it stays valid after the file's bytes in b are gone.
  return entries;
}

// The root of the build's output, under which the catalogues lie as
// locale/de/LC_MESSAGES/<domain>.mo. The tests that read files depend on it; the look-up test does
// not use it. It is given without a trailing slash, because the callers add "/" themselves.
std::string BinDir() {
  // getenv gives null when the variable is not set, and a std::string must not be built from a
  // null pointer, hence the test in the return. The result is copied into a string at once, so a
  // later change to the environment does not affect it.
  const char* dir = std::getenv("MBR_BIN_DIR");
  return dir ? dir : "";
}

}  // namespace

// Shows equality in both directions: the size comparison rules out surplus entries in the
// catalogue, and the loop rules out missing or different ones. That reasoning needs each msgid to
// stand only once across the five tables. A text entered in two of them would be counted twice in
// the sum but once in the map, and the sizes would differ by one.
TEST(GermanCatalogs, DefaultDomainHoldsExactlyTheProgramsTexts) {
  // Pins the length of this one table. Without it, a text deleted from both kDefault and the
  // catalogue would go unnoticed, because the size comparison would still balance. Whoever adds or
  // removes an entry in kDefault has to change the number as well.
  ASSERT_EQ(std::size(kDefault), 63u);
  const auto mo = ReadMo(BinDir() + "/locale/de/LC_MESSAGES/default.mo");
  // Being an EXPECT, this lets the loop below run even when the sizes differ, so the report can
  // also name the text that is missing. A surplus entry shows up only here, as a number without
  // its msgid.
  EXPECT_EQ(mo.size(),
            std::size(kDefault) + std::size(kDefaultAdded) + std::size(kDefaultDesktop) + std::size(kTableCheck) +
                std::size(kGpt));
  using Texts = std::span<const Text>;
  // The five arrays have different lengths and therefore different types; viewing each one as a
  // span gives them a common type, so that one list can hold them. The spans copy no entries and
  // refer to arrays that exist for the whole run. A new table for this domain has to be added both
  // here and in the sum above.
  for (const Texts texts :
       {Texts(kDefault), Texts(kDefaultAdded), Texts(kDefaultDesktop), Texts(kTableCheck), Texts(kGpt)}) {
    for (const Text& t : texts) {
      // Searching with find keeps a missing text apart from one with an empty or wrong
      // translation, and the two cases get different messages below.
      const auto it = mo.find(t.en);
      // This must be an ASSERT: it leaves the test when the text is missing, and the next line
      // would otherwise dereference the end iterator. The first missing text therefore hides any
      // later ones until it is dealt with.
      ASSERT_NE(it, mo.end()) << "missing: \"" << t.en << "\"";
      // A wrong translation does not stop the loop, so one run lists all differing texts up to the
      // first missing one.
      EXPECT_EQ(it->second, t.de) << t.en;
    }
  }
}

// Checks in one direction only: each listed text has to be in its catalogue with the given
// translation, but sizes are not compared, so a further entry in one of these catalogues passes
// unnoticed.
TEST(GermanCatalogs, NamedDomainsHoldTheirTexts) {
  for (const auto& [domain, texts] : kNamedDomains) {
    // The domain name becomes the file name, so "units" is read from
    // locale/de/LC_MESSAGES/units.mo and kLibraryDomain from qtlib.mo. FindCatalog builds the same
    // relative path, so a file that is found here lies where the program would look for it below
    // its own folder.
    const auto mo = ReadMo(BinDir() + "/locale/de/LC_MESSAGES/" + domain + ".mo");
    for (const Text& t : texts) {
      const auto it = mo.find(t.en);
      // Leaves the whole test, not just this domain. The map is walked in the order "dialogs",
      // "qtlib", "units", so a text missing from "dialogs" leaves the other two unchecked in that
      // run.
      ASSERT_NE(it, mo.end()) << domain << " misses \"" << t.en << "\"";
      EXPECT_EQ(it->second, t.de) << domain << ": " << t.en;
    }
  }
}

// Ties the bytes carried in the program to the files that the tests above parse. FindCatalog takes
// an embedded catalogue before one on disk, so if the two differed, the program would show the
// embedded texts although the checks of the files succeeded.
TEST(GermanCatalogs, EmbeddedCatalogsAreTheBuiltFiles) {
  // One catalogue for each of the four domains in gettext.cpp. The count has to be asserted
  // because the loop passes without comparing anything when the list is empty, and a shortened
  // list would pass in the same way. Another language or domain changes this number.
  ASSERT_EQ(EmbeddedCatalogs().size(), 4u);
  for (const EmbeddedCatalog& c : EmbeddedCatalogs()) {
    // The name of an embedded catalogue is its path relative to the output folder, with "locale/"
    // at the front, the form FindCatalog compares against. A file that cannot be opened reads as
    // an empty string and so differs from any catalogue that has content.
    std::ifstream in(BinDir() + "/" + std::string(c.name), std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Both sides are strings of known length, since an MO file is full of NUL bytes and a
    // comparison of C strings would stop at the first one. The name is added to the message
    // because the printed bytes hardly tell which catalogue is meant.
    EXPECT_EQ(file, std::string(reinterpret_cast<const char*>(c.data), c.size)) << c.name;
  }
}

// Goes the program's own way, through UseLanguage, the callback and Boost's reader, where the
// tests above use ReadMo. A catalogue that ReadMo accepts but Boost cannot load fails only here.
// The steps share the one language state in gettext.cpp, so their order matters: the German checks
// have to stand between the two UseLanguage calls.
TEST(GermanCatalogs, LookupsTranslateEveryTextInGerman) {
  // A two-letter code gives a single candidate, "de", so no fallback to a shorter code takes part.
  // Naming the language also keeps LANG and the other environment variables out of the result, as
  // they are read only for an empty code.
  UseLanguage("de");
  // The callback notes the code when it finds the "default" catalogue, and UseLanguage publishes
  // it only after Boost has built the facet. A damaged catalogue therefore gives "" here, and the
  // look-ups below would then return their English texts.
  EXPECT_EQ(ActiveCatalogLanguage(), "de");
  for (const Text& t : kDefault) EXPECT_EQ(GetText(t.en), t.de) << t.en;
  for (const Text& t : kTableCheck) EXPECT_EQ(GetText(t.en), t.de) << t.en;
  for (const Text& t : kGpt) EXPECT_EQ(GetText(t.en), t.de) << t.en;
  // Asks each domain by name, without the fallback between domains that LibGetText has, so a text
  // that sits in the wrong catalogue is noticed even if another domain could supply it.
  for (const auto& [domain, texts] : kNamedDomains)
    for (const Text& t : texts) EXPECT_EQ(DGetText(domain, t.en), t.de) << domain << ": " << t.en;
  // The library's texts: "default" first, then the library domain.
  EXPECT_EQ(LibGetText("Error"), "Fehler");
  // "Cancel" is listed for "default" but not for the library domain, so its translation comes from
  // the first of the two look-ups. "Error" is listed for both with the same German text and could
  // not tell which of them answered.
  EXPECT_EQ(LibGetText("Cancel"), "Abbrechen");
  // Whatever a catalogue lacks stays as it is.
  EXPECT_EQ(GetText("Not in any catalogue"), "Not in any catalogue");
  // "Error" has a translation in two of the loaded domains, which makes it a sharper test than an
  // unknown text: the English result shows that an unknown domain does not fall back to "default"
  // or to another catalogue.
  EXPECT_EQ(DGetText("nodomain", "Error"), "Error");
  // The empty msgid is the key of the metadata entry in an MO file. DGetText returns an empty text
  // before it asks Boost, so no catalogue header can end up on the screen.
  EXPECT_EQ(GetText(""), "");
  // UseLanguage first resets the whole state, so a language without catalogues must leave nothing
  // of the German one behind. The state lasts as long as the process, so ending on English also
  // means that tests running later in the same process do not start with German texts.
  UseLanguage("en");
  // No catalogue is expected under "en", so the callback records no code and the name stays empty.
  // This "" is how callers recognise that English texts are shown.
  EXPECT_EQ(ActiveCatalogLanguage(), "");
  EXPECT_EQ(GetText("&Quit"), "&Quit");
  // Repeats the check in a domain other than "default", because the look-ups reach each domain
  // separately: "German" was "Deutsch" a few lines earlier and has to come back unchanged now.
  EXPECT_EQ(DGetText("units", "German"), "German");
}
