// Texts of the settings layer and the window controls.
import type { LocalizedText } from "../../i18n/language";

export const SETTINGS_TEXTS = {
  title: { de: "Einstellungen", en: "Settings" },
  back: { de: "Zurück", en: "Back" },
  close: { de: "Einstellungen schließen", en: "Close settings" },
  saving: { de: "Speichert …", en: "Saving …" },

  aboutYou: { de: "Über dich", en: "About you" },
  aboutNote: {
    de: "Was Tavro über dich weiß, macht seine Antworten passender. Es bleibt auf diesem Gerät und geht nur mit deinen Anfragen an die gewählte KI.",
    en: "What Tavro knows about you makes its answers fit better. It stays on this device and only travels with your requests to the AI you chose.",
  },
  aboutLabel: { de: "Über dich (optional)", en: "About you (optional)" },
  aboutPlaceholder: {
    de: "z. B. Ich studiere Psychologie im 3. Semester, schreibe gern knapp und zitiere nach APA.",
    en: "e.g. I'm a second-year psychology student, I like it concise and I cite in APA style.",
  },
  learn: { de: "Tavro darf sich Dinge merken", en: "Tavro may remember things" },
  learnDetail: {
    de: "Wenn du etwas Dauerhaftes erzählst, notiert er es hier – du siehst und löschst alles.",
    en: "When you mention something lasting, he notes it here – you see and delete everything.",
  },
  remembered: { de: "Gemerkt", en: "Remembered" },
  nothingRemembered: { de: "Noch nichts gemerkt.", en: "Nothing remembered yet." },
  forget: { de: "Vergessen", en: "Forget" },
  forgetAll: { de: "Alles vergessen", en: "Forget everything" },
  forgetAllQuestion: {
    de: "Alles vergessen, was Tavro sich über dich gemerkt hat?",
    en: "Forget everything Tavro remembered about you?",
  },

  appearance: { de: "Darstellung", en: "Appearance" },
  language: { de: "Sprache", en: "Language" },
  system: { de: "System", en: "System" },
  colorMode: { de: "Farbmodus", en: "Color mode" },
  light: { de: "Hell", en: "Light" },
  dark: { de: "Dunkel", en: "Dark" },
  textSize: { de: "Schriftgröße", en: "Text size" },
  sizeNormal: { de: "Normal", en: "Normal" },
  sizeLarge: { de: "Groß", en: "Large" },
  sizeVeryLarge: { de: "Sehr groß", en: "Very large" },
  reduceMotion: { de: "Weniger Bewegung", en: "Reduce motion" },
  rest: { de: "Tavro ruhen lassen", en: "Let Tavro rest" },
  restDetail: { de: "Spart Akku, zeigt ein Standbild", en: "Saves battery, shows a still image" },

  desktop: { de: "Desktop", en: "Desktop" },
  alwaysOnTop: { de: "Immer im Vordergrund", en: "Always on top" },
  autostart: { de: "Mit dem Computer starten", en: "Start with your computer" },
  shortcut: { de: "Tastenkürzel", en: "Keyboard shortcut" },
  shortcutDetail: { de: "Holt Tavro von überall nach vorn", en: "Brings Tavro up from anywhere" },

  data: { de: "Daten", en: "Data" },
  keepContent: { de: "Inhalte aufbewahren", en: "Keep content" },
  keepContentDetail: {
    de: "Originaldateien bleiben immer erhalten",
    en: "Original files are always kept",
  },
  keepLocal: { de: "Lokale Inhalte aufbewahren", en: "Keep local content" },
  untilDeleted: { de: "Bis ich lösche", en: "Until I delete it" },
  days7: { de: "7 Tage", en: "7 days" },
  days30: { de: "30 Tage", en: "30 days" },
  days90: { de: "90 Tage", en: "90 days" },
  backUpData: { de: "Daten sichern", en: "Back up data" },
  export: { de: "Exportieren", en: "Export" },
  history: { de: "Verlauf", en: "History" },
  deleteHistory: { de: "Verlauf löschen", en: "Delete history" },
  removeEverything: { de: "Alles aus Tavro entfernen", en: "Remove everything from Tavro" },
  deleteEverything: { de: "Alles löschen", en: "Delete everything" },
  retentionFailed: {
    de: "Die Einstellung konnte nicht gespeichert werden.",
    en: "The setting couldn't be saved.",
  },

  aboutTavro: { de: "Über Tavro", en: "About Tavro" },
  version: { de: "Version", en: "Version" },
  updatesNotSetUp: {
    de: "Updates sind für diesen Build noch nicht eingerichtet",
    en: "Updates aren't set up for this build yet",
  },
  checkUpdates: { de: "Nach Updates suchen", en: "Check for updates" },
  checking: { de: "Suche …", en: "Checking …" },
  upToDate: { de: "Tavro ist aktuell.", en: "Tavro is up to date." },
  updateUnreachable: {
    de: "Der Update-Dienst ist nicht erreichbar.",
    en: "The update service is unreachable.",
  },
  introduction: { de: "Einführung", en: "Introduction" },
  introductionDetail: { de: "Tavro noch einmal kennenlernen", en: "Get to know Tavro again" },
  show: { de: "Ansehen", en: "Show" },
  logs: { de: "Protokolle", en: "Logs" },
  logsDetail: {
    de: "Ohne Inhalte – hilfreich, wenn etwas nicht klappt",
    en: "Contain no content – helpful when something doesn't work",
  },
  openFolder: { de: "Ordner öffnen", en: "Open folder" },

  ai: { de: "KI", en: "AI" },
  cloudAccount: { de: "Cloud-Konto", en: "Cloud account" },

  window: { de: "Fenster", en: "Window" },
  minimize: { de: "Minimieren", en: "Minimize" },
  maximize: { de: "Maximieren", en: "Maximize" },
  restore: { de: "Wiederherstellen", en: "Restore" },
  closeWindow: { de: "Schließen", en: "Close" },
} as const satisfies Record<string, LocalizedText>;

/** "Install Tavro 1.2.0? The app restarts afterwards." */
export function installQuestion(version: string): LocalizedText {
  return {
    de: `Tavro ${version} installieren? Die App startet danach neu.`,
    en: `Install Tavro ${version}? The app restarts afterwards.`,
  };
}

export function retentionQuestion(days: number): LocalizedText {
  return {
    de: `Inhalte, die seit ${days} Tagen nicht geändert wurden, werden automatisch aus Tavro entfernt. Deine Originaldateien bleiben erhalten.`,
    en: `Content that hasn't changed for ${days} days is removed from Tavro automatically. Your original files stay untouched.`,
  };
}
