// Texts of the AI connection panel.
import type { LocalizedText } from "../../i18n/language";

export const PANEL_TEXTS = {
  connected: { de: "Verbunden · ", en: "Connected · " },
  localNote: {
    de: "Läuft auf diesem Computer – nichts verlässt ihn.",
    en: "Runs on this computer – nothing leaves it.",
  },
  remoteNoteStart: {
    de: "Anfragen gehen direkt von diesem Gerät an ",
    en: "Requests go straight from this device to ",
  },
  remoteNoteEnd: {
    de: ". Der Schlüssel bleibt im Schlüsselspeicher.",
    en: ". The key stays in the keychain.",
  },
  builtInNote: {
    de: "Tavros eigene KI läuft über deinen Tavro-Zugang; du brauchst keinen eigenen Schlüssel.",
    en: "Tavro's own AI runs through your Tavro access; you need no key of your own.",
  },
  model: { de: "Modell", en: "Model" },
  modelsAvailable: { de: " Modelle verfügbar", en: " models available" },
  loadList: {
    de: "Lade die Liste, um ein anderes zu wählen",
    en: "Load the list to pick another one",
  },
  refresh: { de: "Modellliste aktualisieren", en: "Refresh the model list" },
  effort: { de: "Denkstufe", en: "Thinking depth" },
  effortHint: {
    de: "Gründlich passt fast immer; Maximal für knifflige Aufgaben",
    en: "Thorough fits almost always; Maximum for tricky tasks",
  },
  effortLow: { de: "Schnell", en: "Fast" },
  effortHigh: { de: "Gründlich", en: "Thorough" },
  effortMax: { de: "Maximal", en: "Maximum" },
  connectAnother: { de: "Anderen Dienst verbinden:", en: "Connect another service:" },
  builtInInvite: {
    de: "Du kannst auch eine andere KI mit eigenem Schlüssel verbinden:",
    en: "You can also connect another AI with a key of your own:",
  },
  choose: { de: "Wähle, mit welcher KI Tavro schreibt.", en: "Choose which AI Tavro writes with." },
  active: { de: "Aktiv", en: "Active" },
  connectedState: { de: "Verbunden", en: "Connected" },
  uncheckedState: { de: "Ungeprüft", en: "Not checked" },
  useBuiltIn: { de: "Tavro KI verwenden", en: "Use Tavro AI" },
  open: { de: " öffnen", en: "Open " },
  getKey: { de: "Schlüssel holen", en: "Get a key" },
  disconnect: { de: "Trennen", en: "Disconnect" },
  keySuffix: { de: "-Schlüssel", en: " key" },
  newKey: { de: "Neuen Schlüssel einfügen (optional)", en: "Paste a new key (optional)" },
  pasteKey: { de: "Schlüssel einfügen", en: "Paste your key" },
  checking: { de: "Prüfe …", en: "Checking …" },
  check: { de: "Verbindung prüfen", en: "Check connection" },
  connect: { de: "Verbinden", en: "Connect" },
  use: { de: "Verwenden", en: "Use" },
  localOnly: {
    de: "Tavro spricht nur mit 127.0.0.1 auf diesem Computer.",
    en: "Tavro only talks to 127.0.0.1 on this computer.",
  },
  keyStays: {
    de: "Bleibt verschlüsselt im Schlüsselspeicher dieses Geräts und wird nie angezeigt.",
    en: "Stays encrypted in this device's keychain and is never shown.",
  },
  desktopOnly: {
    de: "Verbinden kannst du die KI in der Desktop-App.",
    en: "You can connect the AI in the desktop app.",
  },
  disconnectQuestionDe: {
    de: " auf diesem Gerät trennen? Umwandeln und Zusammenfügen funktionieren weiter.",
    en: " on this device? Converting and merging keep working.",
  },
  disconnectQuestionEn: { de: "", en: "Disconnect " },
} as const satisfies Record<string, LocalizedText>;
