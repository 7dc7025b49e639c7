// Texts of the workspace page's frame: loading, top bar, save banner, home view, ask field.
import type { LocalizedText } from "../i18n/language";

export const PAGE_TEXTS = {
  waking: { de: "Tavro wacht auf …", en: "Tavro is waking up …" },
  barUnsaved: {
    de: "Die Leiste kann gerade nicht speichern: Was du dort abgelegt hast, ist noch nicht gesichert.",
    en: "The bar can't save right now: what you gave it there isn't stored yet.",
  },
  done: { de: "Fertig", en: "Done" },
  chatSourcesGone: {
    de: "Die Unterlagen, mit denen dieser Chat gearbeitet hat, sind nicht mehr da. Tavro antwortet ohne sie.",
    en: "The materials this chat worked with are no longer there. Tavro answers without them.",
  },
  backToChat: { de: "Zum Chat", en: "Back to chat" },
  newChat: { de: "Neuer Chat", en: "New chat" },
  offline: { de: "Offline", en: "Offline" },
  saving: { de: "Speichert …", en: "Saving …" },
  settings: { de: "Einstellungen", en: "Settings" },
  bannerConflict: {
    de: "Ein anderes Tavro-Fenster hat gespeichert. Deine Fassung gibt es nur in diesem Fenster; sie geht beim Schließen von Tavro verloren, wenn du sie nicht sicherst.",
    en: "Another Tavro window saved. Your version exists in this window only and is lost when Tavro closes unless you back it up.",
  },
  bannerChangedOutside: {
    de: "Ein anderes Programm hat die gespeicherte Datei deines Arbeitsbereichs geändert; Tavro hat nichts überschrieben. Behalte deine Fassung als gespeicherte (die andere Kopie wird daneben aufbewahrt) oder lade die andere. Endet Tavro vorher, behält es deine Fassung.",
    en: "Another program changed your workspace's stored file; Tavro overwrote nothing. Keep your version as the stored one (the other copy is kept beside it) or load the other. Should Tavro end first, it keeps your version.",
  },
  keepMine: { de: "Meine Fassung behalten", en: "Keep my version" },
  bannerError: { de: "Lokales Speichern hat nicht geklappt.", en: "Saving locally didn't work." },
  backUp: { de: "Sichern", en: "Back up" },
  reload: { de: "Neu laden", en: "Reload" },
  greetings: [
    { de: "Hey! Was steht an?", en: "Hey! What's up?" },
    { de: "Hi! Womit fangen wir an?", en: "Hi! Where shall we start?" },
    { de: "Na, was darf ich für dich erledigen?", en: "So, what can I do for you?" },
  ],
  intro: {
    de: "Frag mich was, erzähl mir, woran du sitzt – oder gib mir eine Datei. Ich mach den Rest.",
    en: "Ask me anything, tell me what you're working on – or give me a file. I'll do the rest.",
  },
  suggestions: { de: "Vorschläge", en: "Suggestions" },
  localOnly: {
    de: "Umwandeln, Zusammenfügen & Texterkennung laufen lokal.",
    en: "Converting, merging & text recognition run locally.",
  },
  setUpAi: { de: "KI einrichten", en: "Set up AI" },
  filesForTavro: { de: "Dateien für Tavro", en: "Files for Tavro" },
  removeStart: { de: "", en: "Remove " },
  removeEnd: { de: " entfernen", en: "" },
  notAttached: { de: "Nicht angehängt", en: "Not attached" },
  attachStart: { de: "", en: "Attach " },
  attachEnd: { de: " wieder anhängen", en: " again" },
  askLabel: { de: "Was soll Tavro tun?", en: "What should Tavro do?" },
  placeholderChat: { de: "Antworten …", en: "Reply …" },
  placeholderSources: { de: "Was soll ich damit machen?", en: "What should I do with it?" },
  placeholderEmpty: {
    de: "Zieh eine Datei rein, füg Text ein – oder schreib mir einfach …",
    en: "Drop a file in, paste text – or just write to me …",
  },
  captureWindow: { de: "Fenster aufnehmen", en: "Capture a window" },
  changeAi: { de: "KI wechseln", en: "Change AI" },
  go: { de: "Los", en: "Go" },
  dismiss: { de: "Hinweis schließen", en: "Dismiss" },
  back: { de: "Zurück", en: "Back" },
  closeSettings: { de: "Einstellungen schließen", en: "Close settings" },
  aiSection: { de: "KI", en: "AI" },
  connectedReady: { de: "Verbunden – Tavro ist startklar.", en: "Connected – Tavro is ready." },
  disconnected: { de: "Verbindung getrennt.", en: "Disconnected." },
  builtInPill: { de: "Tavro KI", en: "Tavro AI" },
  recent: { de: "Zuletzt", en: "Recent" },
  copied: { de: "Kopiert.", en: "Copied." },
  clipboardUnavailable: {
    de: "Die Zwischenablage ist nicht verfügbar.",
    en: "The clipboard is unavailable.",
  },
  notArrived: {
    de: "Das Ergebnis ist in diesem Fenster noch nicht angekommen. Sichere deine Fassung und lade den aktuellen Stand neu.",
    en: "The result hasn't arrived in this window yet. Back up your version and reload the current state.",
  },
  clearHistoryQuestion: {
    de: "Verlauf und Ergebnisse löschen? Deine eingefügten Dateien bleiben erhalten.",
    en: "Delete history and results? The files you added stay.",
  },
  historyDeleted: { de: "Verlauf gelöscht.", en: "History deleted." },
  clearEverythingQuestion: {
    de: "Alle Dateien, Ergebnisse und den Verlauf aus Tavro löschen? Deine Originaldateien bleiben erhalten.",
    en: "Delete all files, results and history from Tavro? Your original files stay untouched.",
  },
  everythingDeleted: { de: "Alles gelöscht.", en: "Everything deleted." },
  deleteFailed: {
    de: "Im Fenster entfernt; das dauerhafte Löschen ist fehlgeschlagen.",
    en: "Removed in this window; deleting it permanently failed.",
  },
  autostartOn: {
    de: "Tavro startet jetzt mit dem Computer.",
    en: "Tavro now starts with your computer.",
  },
  autostartOff: { de: "Autostart ist aus.", en: "Autostart is off." },
  invalidRetention: { de: "Ungültige Aufbewahrungsdauer.", en: "Invalid retention period." },
  finishRunFirst: {
    de: "Lass Tavro die laufende Aufgabe erst fertig machen.",
    en: "Let Tavro finish the running task first.",
  },
} as const satisfies Record<string, LocalizedText | readonly LocalizedText[]>;
