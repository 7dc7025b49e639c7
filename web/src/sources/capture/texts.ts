// Messages of window captures, German and English.
import type { LocalizedText } from "../../i18n/language";

export const CAPTURE_TEXTS = {
  canceled: { de: "Die Aufnahme wurde abgebrochen.", en: "Adding it was canceled." },
  defaultName: { de: "Fensterausschnitt", en: "Window capture" },
  scopePrefix: {
    de: "Sichtbarer Fensterausschnitt — aufgenommen um ",
    en: "Visible part of a window — captured at ",
  },
  warning: {
    de: "Bild eines sichtbaren Fensterausschnitts. Tavro erkennt den Text lokal, sobald du eine Aufgabe startest.",
    en: "Image of a visible part of a window. Tavro recognizes the text locally as soon as you start a task.",
  },
  invalidReply: {
    de: "Die Fensteraufnahme hat kein gültiges Bild geliefert.",
    en: "The window capture didn't return a valid picture.",
  },
} as const satisfies Record<string, LocalizedText>;
