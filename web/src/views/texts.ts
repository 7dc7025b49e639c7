// Texts of the workspace page's frame: loading, top bar, save banner, home view, ask field.
import type { LocalizedText } from "../i18n/language";

export const PAGE_TEXTS = {
  waking: { de: "Tavro wacht auf …", en: "Tavro is waking up …" },
  done: { de: "Fertig", en: "Done" },
  backToChat: { de: "Zum Chat", en: "Back to chat" },
  newChat: { de: "Neuer Chat", en: "New chat" },
  offline: { de: "Offline", en: "Offline" },
  saving: { de: "Speichert …", en: "Saving …" },
  settings: { de: "Einstellungen", en: "Settings" },
  bannerConflict: {
    de: "Ein anderes Tavro-Fenster hat gespeichert. Deine Fassung ist sicher.",
    en: "Another Tavro window saved. Your version is safe.",
  },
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
} as const satisfies Record<string, LocalizedText | readonly LocalizedText[]>;
