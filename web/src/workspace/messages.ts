// The student-facing texts of saving and loading the workspace.
import type { LocalizedText } from "../i18n/language";

export const PERSISTENCE_TEXTS = {
  incompatible: {
    de: "Der lokale Speicher ist nicht kompatibel.",
    en: "The local storage is not compatible.",
  },
  originToken: {
    de: "Die gespeicherte Dateiversion ist ungültig.",
    en: "The stored file version is invalid.",
  },
  documentOrigins: {
    de: "Die gespeicherten Dateiversionen sind ungültig.",
    en: "The stored file versions are invalid.",
  },
  resultIds: { de: "Der gespeicherte Verlauf ist ungültig.", en: "The stored history is invalid." },
  sourceDocuments: {
    de: "Die gespeicherten Dokumentzuordnungen sind ungültig.",
    en: "The stored document links are invalid.",
  },
  conflict: {
    de: "Ein anderes Tavro-Fenster hat inzwischen gespeichert. Deine Fassung bleibt hier erhalten – sichere sie oder lade den aktuellen Stand.",
    en: "Another Tavro window saved in the meantime. Your version stays here – back it up or load the current state.",
  },
  changedOutside: {
    de: "Die gespeicherte Datei deines Arbeitsbereichs wurde von einem anderen Programm geändert oder ersetzt, etwa von einem synchronisierten Ordner. Tavro hat nichts überschrieben; deine Fassung bleibt hier erhalten – behalte sie als gespeicherte, sichere sie oder lade den gespeicherten Stand.",
    en: "Your workspace's stored file was changed or replaced by another program, a synced folder for instance. Tavro overwrote nothing; your version stays here – keep it as the stored one, back it up or load the stored state.",
  },
  changedWhileLoading: {
    de: "Deine Fassung wurde während des Ladens verändert. Sichere sie und lade den aktuellen Stand erneut.",
    en: "Your version changed while loading. Back it up and load the current state again.",
  },
  paused: {
    de: "Die lokale Speicherung ist pausiert. Lade nach Sicherung deiner Fassung den aktuellen Stand.",
    en: "Local saving is paused. Back up your version, then load the current state.",
  },
  notYetSaved: {
    de: "Die Änderung ist sichtbar, aber noch nicht dauerhaft gespeichert.",
    en: "The change is visible but not saved permanently yet.",
  },
  confirmLoadCurrent: {
    de: "Den zuletzt gespeicherten Stand laden? Sichere deine Fassung vorher; ungespeicherte Änderungen werden ersetzt.",
    en: "Load the last saved state? Back up your version first; unsaved changes will be replaced.",
  },
  currentLoaded: { de: "Aktueller Stand geladen.", en: "Current state loaded." },
  keptMine: {
    de: "Deine Fassung ist jetzt gespeichert.",
    en: "Your version is stored now.",
  },
  otherCopyKept: {
    de: "Die Kopie des anderen Programms ist aufbewahrt unter: ",
    en: "The other program's copy is kept as: ",
  },
  unsavedAtEnd: {
    de: "Deine letzten Änderungen konnten beim Beenden von Tavro nicht gespeichert werden. Du siehst den zuletzt gespeicherten Stand.",
    en: "Your last changes could not be saved when Tavro ended. You are seeing the last saved state.",
  },
  // The same, when the next start found nothing stored at all.
  unsavedAtEndNothingStored: {
    de: "Deine letzten Änderungen konnten beim Beenden von Tavro nicht gespeichert werden, und es war kein gespeicherter Stand vorhanden.",
    en: "Your last changes could not be saved when Tavro ended, and no saved state was there.",
  },
  // As the program ended, the student's version was stored in place of another program's copy.
  keptMineAtEnd: {
    de: "Beim Beenden hatte ein anderes Programm die gespeicherte Datei deines Arbeitsbereichs ersetzt. Tavro hat deine Fassung gespeichert und die andere Kopie aufbewahrt unter: ",
    en: "When Tavro ended, another program had replaced your workspace's stored file. Tavro stored your version and kept the other copy as: ",
  },
  unconfirmedAtEnd: {
    de: "Tavro wurde beendet, bevor bestätigt war, dass deine letzten Änderungen gespeichert sind. Was du kurz vor dem Ende getan hast, fehlt vielleicht.",
    en: "Tavro ended before it was confirmed that your last changes were saved. What you did just before the end may be missing.",
  },
  backupName: { de: "tavro-daten.json", en: "tavro-data.json" },
  backedUp: { de: "Deine Tavro-Daten wurden gesichert.", en: "Your Tavro data was backed up." },
  pruned: {
    de: "Abgelaufene lokale Inhalte gemäß deiner Aufbewahrung entfernt.",
    en: "Expired local content was removed according to your retention setting.",
  },
  tooManySources: {
    de: "Maximal 12 Kontextquellen sind möglich. Entferne zuerst eine Quelle.",
    en: "Tavro can work with up to 12 sources. Remove one first.",
  },
  sourcesTooLarge: {
    de: "Der lokale Kontext überschreitet 40 MB. Entferne zuerst eine große Quelle.",
    en: "Your local sources would exceed 40 MB. Remove a large source first.",
  },
  // Said after a limit message: sources a finished result left unattached still count.
  oneDetached: {
    de: "1 deiner Quellen ist gespeichert, aber nicht angehängt.",
    en: "1 of your sources is stored but not attached.",
  },
  manyDetached: {
    de: " deiner Quellen sind gespeichert, aber nicht angehängt.",
    en: " of your sources are stored but not attached.",
  },
} as const satisfies Record<string, LocalizedText>;
