// Texts of the first-run introduction.
import type { LocalizedText } from "../../i18n/language";

export const INTRO_TEXTS = {
  hiHeading: { de: "Hi, ich bin Tavro!", en: "Hi, I'm Tavro!" },
  hiText: {
    de: "Ich helfe dir beim Lernen und Schreiben. Gib mir Skripte, PDFs oder Tabellen, frag mich was – und ich liefere dir fertige Lernzettel, Zusammenfassungen und Dokumente.",
    en: "I help you study and write. Give me lecture notes, PDFs or spreadsheets, ask me anything – and I hand you finished study sheets, summaries and documents.",
  },
  language: { de: "Sprache", en: "Language" },
  letsGo: { de: "Los geht’s", en: "Let's go" },
  aiHeading: { de: "Mein Kopf ist schon eingebaut", en: "My brain comes built in" },
  aiText: {
    de: "Die eingebaute Tavro KI braucht keine Einrichtung. Du kannst stattdessen auch deine eigene KI verbinden – oder mit Ollama komplett offline arbeiten.",
    en: "The built-in Tavro AI needs no setup. You can connect an AI of your own instead – or work fully offline with Ollama.",
  },
  ownAiHeading: { de: "Verbinde meinen Kopf", en: "Connect my brain" },
  ownAiText: {
    de: "Für Antworten brauche ich eine KI: Verbinde unten deine eigene – oder arbeite mit Ollama komplett offline.",
    en: "For answers I need an AI: connect your own below – or work fully offline with Ollama.",
  },
  next: { de: "Weiter", en: "Next" },
  later: { de: "Später einrichten", en: "Set up later" },
  continueWith: { de: "Weiter mit ", en: "Continue with " },
  ready: { de: "Bereit", en: "Ready" },
  barHeading: { de: "Ich wohne oben am Bildschirmrand", en: "I live at the top of your screen" },
  barHover: {
    de: "Fahr mit der Maus nach oben – ich klappe auf. Klick mich an und sag mir, was du brauchst.",
    en: "Move your mouse to the top – I'll open up. Click me and tell me what you need.",
  },
  barDrop: {
    de: "Zieh Dateien, Text oder Links einfach auf mich. Ich schnapp sie mir und lege los.",
    en: "Just drag files, text or links onto me. I grab them and get going.",
  },
  barShortcut: { de: "Von überall erreichbar mit ", en: "Reachable from anywhere with " },
  gotIt: { de: "Verstanden", en: "Got it" },
  dataHeading: { de: "Deine Sachen bleiben deine", en: "Your stuff stays yours" },
  dataStored: {
    de: "Dateien und Ergebnisse speichert Tavro verschlüsselt auf diesem Gerät.",
    en: "Tavro stores files and results encrypted on this device.",
  },
  dataAi: {
    de: "Für Antworten geht nur das an die KI, was die Aufgabe braucht – über Tavro KI ohne Speicherung der Inhalte, oder direkt an deine eigene KI.",
    en: "For answers, only what the task needs goes to the AI – through Tavro AI without storing content, or straight to your own AI.",
  },
  dataOwnAi: {
    de: "Für Antworten geht nur das an die KI, was die Aufgabe braucht – direkt an die KI, die du verbindest.",
    en: "For answers, only what the task needs goes to the AI – straight to the AI you connect.",
  },
  dataLocal: {
    de: "Umwandeln, Zusammenfügen und Texterkennung laufen komplett lokal. Keine Werbung, kein Tracking.",
    en: "Converting, merging and text recognition run entirely locally. No ads, no tracking.",
  },
  finish: { de: "Fertig – zeig mir Tavro", en: "Done – show me Tavro" },
  step: { de: "Schritt ", en: "Step " },
  of: { de: " von ", en: " of " },
  skip: { de: "Überspringen", en: "Skip" },
} as const satisfies Record<string, LocalizedText>;
