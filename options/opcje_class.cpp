// The class descriptor of Opcje: its members by name in declaration order,
// the internal ones refused to the host, and its messages.
#include "options/opcje.h"

#include "host/core/ini_file.h"
#include "host/runtime/object.h"

// Hands the runtime a descriptor that lets an Opcje object be reached by name. The base descriptor
// is fetched first because the builder takes it as the parent, and initClass later forwards to it.
// Most members are bound straight to their fields, while oZasadyPlacy goes through a getter and
// setter pair that converts between an object pointer and a Value. Message handlers mostly turn an
// argument list into a typed C++ call, filling in absent arguments, and wrap the result as a
// Value. The aes handler calls aes() before it reads oAes, so the value returned is the one that
// call leaves behind.
extern "C" rt::ClassObject* OPCJE() {
  using options::Opcje;
  // Static, so repeated calls hand defineClassOnce the same slot; an automatic variable would
  // start afresh on each call and carry nothing over from an earlier one.
  static rt::ClassSlot slot;
  return rt::defineClassOnce(slot, [] {
    const rt::ClassObject* base = OPCJERDZENIA();
    constexpr auto internal = rt::Visibility::Internal;
    constexpr auto hostVis = rt::Visibility::Host;
    return rt::ClassBuilder<Opcje>("Opcje", base)
        .member("lMaksymalizujOkna", &Opcje::lMaksymalizujOkna, internal)
        .member("oOpcjeSQL", &Opcje::oOpcjeSQL, internal)
        .member("oAes", &Opcje::oAes, internal)
        .member("Nowosci", &Opcje::Nowosci)
        .member("ZapobiegajZmianomVAT", &Opcje::ZapobiegajZmianomVAT)
        .member("WyroznijCenyIndywidualne", &Opcje::WyroznijCenyIndywidualne)
        .member("ZapamietajPozycjeWyboruTowaru", &Opcje::ZapamietajPozycjeWyboruTowaru)
        .member("UkryjCeneZakupu", &Opcje::UkryjCeneZakupu)
        .member("StopkaFaktury", &Opcje::StopkaFaktury)
        .member("StopkaWZ", &Opcje::StopkaWZ)
        .member("MaxIloscIkonPaskaNarzedzi", &Opcje::MaxIloscIkonPaskaNarzedzi)
        .member("TrybMenu", &Opcje::TrybMenu)
        .member("kolorMenu", &Opcje::kolorMenu)
        .member("PortalKlucz", &Opcje::PortalKlucz)
        .member("ECommerceSklep", &Opcje::ECommerceSklep)
        .member("ECommerceUri", &Opcje::ECommerceUri)
        .member("ECommerceLogin", &Opcje::ECommerceLogin)
        .member("ECommerceHaslo", &Opcje::ECommerceHaslo)
        .member("OcrDostawca", &Opcje::OcrDostawca)
        .member("OcrLogin", &Opcje::OcrLogin)
        .member("OcrHaslo", &Opcje::OcrHaslo)
        .member("OcrKompresja", &Opcje::OcrKompresja)
        .member("MagazynPozycjePokazujPKWiU", &Opcje::MagazynPozycjePokazujPKWiU)
        .member("MagazynPozycjePokazujEAN13", &Opcje::MagazynPozycjePokazujEAN13)
        .member("MagazynPozycjePokazujOpis", &Opcje::MagazynPozycjePokazujOpis)
        .member("MagazynPozwalajZmieniacCenyWCzasieInwentaryzacji",
                &Opcje::MagazynPozwalajZmieniacCenyWCzasieInwentaryzacji)
        .member("MagazynPrzyWystawianiuDokumentuDrukujWZ",
                &Opcje::MagazynPrzyWystawianiuDokumentuDrukujWZ)
        .member("MagazynPrzyWystawianiuDokumentuDrukujPZ",
                &Opcje::MagazynPrzyWystawianiuDokumentuDrukujPZ)
        .member("KsiegowoscWprowadzanieDokumentowZmieniajPKPiR",
                &Opcje::KsiegowoscWprowadzanieDokumentowZmieniajPKPiR)
        .member("KsiegowoscWprowadzanieDokumentowZmieniajRejestrVAT",
                &Opcje::KsiegowoscWprowadzanieDokumentowZmieniajRejestrVAT)
        .member("KsiegowoscWprowadzanieDokumentowOstrzegajPrzyRoznejDacieIMiesiacaVAT",
                &Opcje::KsiegowoscWprowadzanieDokumentowOstrzegajPrzyRoznejDacieIMiesiacaVAT)
        .member("KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg",
                &Opcje::KsiegowoscWprowadzanieDokumentowDataKsiegowaniaWg)
        .member("KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg",
                &Opcje::KsiegowoscWprowadzanieDokumentowDataZdarzeniaGospodarczegoWg)
        .member("KsiegowoscWprowadzanieDokumentowDataSprzedazyWg",
                &Opcje::KsiegowoscWprowadzanieDokumentowDataSprzedazyWg)
        .member("KsiegowoscWprowadzanieDokumentowDataWplywuWg",
                &Opcje::KsiegowoscWprowadzanieDokumentowDataWplywuWg)
        .member("RozrachunkiPokazTylkoNiezaplacone", &Opcje::RozrachunkiPokazTylkoNiezaplacone)
        .member("RozrachunkiZKontrahentamiWszystkieLata",
                &Opcje::RozrachunkiZKontrahentamiWszystkieLata)
        .member(
            "oZasadyPlacy", [](const Opcje& o) { return rt::Value(o.oZasadyPlacy); },
            [](Opcje& o, const rt::Value& v) {
              // Nothing is tested first and stored as a null pointer, which is how a script clears
              // the member; asObject is reached only for other values.
              o.oZasadyPlacy = v.isNothing() ? nullptr : v.asObject();
            })
        .member("lPrzyEksporcieKEDUUwzgledniajWspolnikow",
                &Opcje::lPrzyEksporcieKEDUUwzgledniajWspolnikow)
        .member("lPrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku",
                &Opcje::lPrzyEksporcieKEDUGrupujPracownikowPoPESELLubImieniuINazwisku)
        .member("nLiczbaMiesiecyZaliczaniaPlacWprzod", &Opcje::nLiczbaMiesiecyZaliczaniaPlacWprzod)
        .member("lPlaceKartaPrzychodowScalajPracownikow",
                &Opcje::lPlaceKartaPrzychodowScalajPracownikow)
        .member(
            "WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu",
            &Opcje::WystawiajacFaktureNaPodstawieParagonuDodajInformacjeNaTematZrodlowegoParagonu)
        .member("cEMailDoKontakuPomocyTechnicznej", &Opcje::cEMailDoKontakuPomocyTechnicznej)
        .member("cTelefonDoKontakuPomocyTechnicznej", &Opcje::cTelefonDoKontakuPomocyTechnicznej)
        .member("cBramkaMikroJpk", &Opcje::cBramkaMikroJpk)
        .method(
            "wczytajOpcjeKtoreBylyKiedysWFirmie",
            [](Opcje& o, rt::Args& a) {
              // Unlike the handlers below, which substitute Nothing or an empty text, this one has
              // no usable default: the next statement reads a[0], so an empty argument list has to
              // stop here.
              if (a.empty()) rt::raise("wczytajOpcjeKtoreBylyKiedysWFirmie: brak obiektu ustawień");
              // The method takes the settings object itself, so the argument is unwrapped and
              // dereferenced; further arguments are ignored and the caller gets Nothing back.
              o.wczytajOpcjeKtoreBylyKiedysWFirmie(*a[0].as<core::IniFile>());
              return rt::Value();
            },
            internal)
        .method(
            "aes", [](Opcje& o, rt::Args&) { return (o.aes(), rt::Value(o.oAes)); }, internal,
            rt::MessageKind::ReadAccessor)
        .method(
            "encrypt",
            [](Opcje& o, rt::Args& a) {
              // A call without an argument encrypts an empty text instead of raising an error, so
              // a[0] is never read from an empty list.
              return rt::Value(o.encrypt(a.empty() ? std::string() : a[0].asText()));
            },
            internal)
        .method(
            "decrypt",
            [](Opcje& o, rt::Args& a) {
              // The result may be absent, and that becomes Nothing. A result that is present but
              // empty still returns as a text, so callers must test for Nothing, not for
              // emptiness.
              auto clear = o.decrypt(a.empty() ? std::string() : a[0].asText());
              return clear ? rt::Value(*clear) : rt::Value();
            },
            internal)
        .method(
            "MaksymalizujOkna",
            [](Opcje& o, rt::Args& a) {
              // One handler serves both reading and assigning: without an argument the method
              // receives Nothing, otherwise the assigned value. Explicitly passing Nothing
              // therefore looks the same to the method as a read.
              return rt::Value(o.MaksymalizujOkna(a.empty() ? rt::Value() : a[0]));
            },
            hostVis, rt::MessageKind::ReadWriteAccessor)
        .method("init", [](Opcje& o, rt::Args&) { return (o.init(), rt::Value()); })
        .method("wczytaj",
                [](Opcje& o, rt::Args& a) {
                  // Both arguments are optional and each index is checked against the size before
                  // use. With one argument the call becomes wczytaj(a[0], Nothing); with none,
                  // both are Nothing.
                  o.wczytaj(a.size() > 0 ? a[0] : rt::Value(), a.size() > 1 ? a[1] : rt::Value());
                  return rt::Value();
                })
        .method("zapisz", [](Opcje& o, rt::Args&) { return (o.zapisz(), rt::Value()); })
        .method(
            "Sql", [](Opcje& o, rt::Args&) { return rt::Value(o.Sql()); }, hostVis,
            rt::MessageKind::ReadAccessor)
        .method("uaktualnijZasadyPlacy", &Opcje::uaktualnijZasadyPlacy)
        .method(
            "nieodczytaneKlucze",
            [](Opcje& o, rt::Args&) {
              // The array is filled anew on each read. When there are no unread keys the host gets
              // an empty array, not Nothing, and can loop over it without a special case.
              auto out = rt::makeArray();
              // Section "A" with key "b" becomes "A/b". A slash inside either part is not escaped,
              // so "A/B" with "c" and "A" with "B/c" give the same text.
              for (const auto& k : o.nieodczytaneKlucze()) out->push_back(k.sekcja + "/" + k.klucz);
              return rt::Value(out);
            },
            hostVis, rt::MessageKind::ReadAccessor)
        .classMethod("initClass",
                     [base](rt::ClassObject& cls, rt::Args& a) {
                       // The base class handles the message first, with the same arguments, and
                       // its result is dropped. The pointer is captured by value because this
                       // handler outlives the lambda that declared it, and the cast is there
                       // because base is held as const while sendClass is called on a non-const
                       // object.
                       const_cast<rt::ClassObject*>(base)->sendClass("initClass", a);
                       // The answer is the class that received the message, not whatever the base
                       // returned.
                       return rt::Value(cls.self());
                     })
        .finish();
  });
}
