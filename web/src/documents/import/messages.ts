// Texts of the source import, as German/English pairs chosen by the interface language.
import type { LocalizedText } from "../../i18n/language";

export const IMPORT_MESSAGES = {
  empty: { de: "Die Datei ist leer.", en: "The file is empty." },
  tooLarge: { de: "Die Datei überschreitet 25 MB.", en: "The file exceeds 25 MB." },
  badName: {
    de: "Der Dateiname ist ungültig oder zu lang.",
    en: "The file name is invalid or too long.",
  },
  unsupported: {
    de: "Unterstützt werden PDF, DOCX, Markdown, TXT, CSV und XLSX.",
    en: "Supported formats are PDF, DOCX, Markdown, TXT, CSV and XLSX.",
  },
  typeMismatch: {
    de: "Dateiendung und gemeldeter Dateityp passen nicht zusammen.",
    en: "The file extension and the reported file type do not match.",
  },
  changedWhileReading: {
    de: "Die Datei wurde während des Lesens verändert.",
    en: "The file changed while it was being read.",
  },
  textTooLong: {
    de: "Der Text überschreitet 200.000 Zeichen. Bitte einen kleineren Ausschnitt importieren.",
    en: "The text exceeds 200,000 characters. Please import a smaller excerpt.",
  },
  textEncoding: {
    de: "Die Textdatei muss UTF-8 oder UTF-16 mit BOM enthalten und darf keine Binärdaten enthalten. So geht es weiter: Speichere sie als UTF-8 – in Excel mit „Speichern unter“ und dem Dateityp „CSV UTF-8 (durch Trennzeichen getrennt)“, in LibreOffice mit „Speichern unter“, „Filtereinstellungen bearbeiten“ und dem Zeichensatz „Unicode (UTF-8)“, in einem Texteditor mit der Kodierung „UTF-8“ – und füge sie erneut hinzu.",
    en: "The text file must be UTF-8, or UTF-16 with a BOM, and must not contain binary data. To go on, save it as UTF-8 – in Excel with “Save As” and the file type “CSV UTF-8 (Comma delimited)”, in LibreOffice with “Save As”, “Edit filter settings” and the character set “Unicode (UTF-8)”, in a text editor with the encoding “UTF-8” – and add it again.",
  },
  pdfSignature: {
    de: "Die Datei besitzt keine gültige PDF-Signatur.",
    en: "The file does not have a valid PDF signature.",
  },
  pdfPassword: {
    de: "Dieses PDF ist passwortgeschützt. Bitte eine entsperrte Kopie importieren.",
    en: "This PDF is password-protected. Please import an unlocked copy.",
  },
  pdfPages: {
    de: "Das PDF überschreitet 500 Seiten. Bitte ausgewählte Seiten importieren.",
    en: "The PDF exceeds 500 pages. Please import selected pages.",
  },
  pdfText: {
    de: "Der PDF-Text überschreitet die Kontextgrenze. Bitte ausgewählte Seiten importieren.",
    en: "The PDF text exceeds the context limit. Please import selected pages.",
  },
  wordTooLong: {
    de: "Der Word-Text überschreitet 200.000 Zeichen. Bitte einen kleineren Ausschnitt importieren.",
    en: "The Word text exceeds 200,000 characters. Please import a smaller excerpt.",
  },
  wordImported: {
    de: "Word-Text, Überschriften, einfache Listen und Tabellen wurden übernommen. Bilder, Textfelder und komplexe Layouts werden nicht verlustfrei importiert.",
    en: "Word text, headings, simple lists and tables were imported. Images, text boxes and complex layouts are not imported losslessly.",
  },
  wordConverterMessages: {
    de: "Mammoth hat nicht unterstützte Word-Elemente gemeldet; bitte den importierten Inhalt prüfen.",
    en: "The Word converter (Mammoth) reported unsupported elements; please check the imported content.",
  },
  wordTooLarge: {
    de: "Das Word-Dokument ist für den lokalen Editor zu groß.",
    en: "The Word document is too large for the local editor.",
  },
  nestedList: {
    de: "Verschachtelte Word-Listen werden in dieser Version nicht unterstützt.",
    en: "Nested Word lists are not supported in this version.",
  },
  nestedTable: {
    de: "Verschachtelte Word-Tabellen werden nicht unterstützt.",
    en: "Nested Word tables are not supported.",
  },
  docxScope: {
    de: "Text, Überschriften, einfache Listen und Tabellen; komplexes Word-Layout nicht übernommen",
    en: "Text, headings, simple lists and tables; complex Word layout not imported",
  },
  markdownScope: {
    de: "Vollständiger Markdown-Text; HTML wird als Text behandelt",
    en: "Full Markdown text; HTML is treated as text",
  },
  textScope: { de: "Vollständiger Text lokal ausgelesen", en: "Full text read locally" },
} satisfies Record<string, LocalizedText>;

export const ZIP_MESSAGES = {
  damaged: {
    de: "Die Office-Datei enthält ein beschädigtes oder nicht unterstütztes ZIP-Archiv.",
    en: "The Office file contains a damaged or unsupported ZIP archive.",
  },
  activeParts: {
    de: "Makros, eingebettete Programme und externe Tabellenverknüpfungen werden nicht unterstützt.",
    en: "Macros, embedded programs and external workbook links are not supported.",
  },
  tooLarge: {
    de: "Die entpackte Office-Datei überschreitet die Sicherheitsgrenzen.",
    en: "The unpacked Office file exceeds the safety limits.",
  },
  entities: {
    de: "XML mit externen Entitäten ist nicht zulässig.",
    en: "XML with external entities is not allowed.",
  },
  protected: {
    de: "Die Office-Datei ist passwortgeschützt. Bitte eine entsperrte Kopie importieren.",
    en: "The Office file is password-protected. Please import an unlocked copy.",
  },
  macros: {
    de: "Dateien mit Makros oder aktiven Inhalten werden nicht importiert.",
    en: "Files with macros or active content are not imported.",
  },
} satisfies Record<string, LocalizedText>;

/** A PDF that pdf.js cannot open or read, named so the student knows which one. */
export function pdfUnreadable(name: string): LocalizedText {
  return {
    de: `„${name}“ ist beschädigt oder kein lesbares PDF und konnte nicht geöffnet werden.`,
    en: `“${name}” is damaged or not a readable PDF and couldn't be opened.`,
  };
}

/** "Die Datei ist kein gültiges DOCX-Dokument." and its English pair. */
export function notOfficeKind(kind: "docx" | "xlsx"): LocalizedText {
  const upper = kind.toUpperCase();
  return {
    de: `Die Datei ist kein gültiges ${upper}-Dokument.`,
    en: `The file is not a valid ${upper} document.`,
  };
}

export const TABLE_MESSAGES = {
  csvQuote: {
    de: "Die CSV-Datei enthält falsch platzierte Anführungszeichen.",
    en: "The CSV file contains misplaced quotation marks.",
  },
  csvDelimiter: {
    de: "Nach einer CSV-Textzelle fehlt ein Trennzeichen.",
    en: "A delimiter is missing after a quoted CSV cell.",
  },
  csvSeparator: {
    de: "Die erste Zeile „sep=“ nennt kein Trennzeichen, das Tavro liest (Komma, Semikolon oder Tabulator).",
    en: "The first line “sep=” names no delimiter Tavro reads (comma, semicolon or tab).",
  },
  csvUnclosed: {
    de: "Eine CSV-Textzelle wurde nicht geschlossen.",
    en: "A quoted CSV cell is not closed.",
  },
  cellsOrColumns: {
    de: "Die Tabelle überschreitet die lokale Zell- oder Spaltengrenze.",
    en: "The table exceeds the local cell or column limit.",
  },
  rows: { de: "Die Tabelle überschreitet 10.000 Zeilen.", en: "The table exceeds 10,000 rows." },
  sharedStrings: {
    de: "Die Datei enthält zu viele gemeinsam gespeicherte Zelltexte.",
    en: "The file contains too many shared cell texts.",
  },
  sheets: {
    de: "Die Datei enthält mehr als 50 Tabellenblätter.",
    en: "The file contains more than 50 sheets.",
  },
  refRange: {
    de: "Ein Zell- oder Verbindungsbereich überschreitet die lokale Tabellengrenze.",
    en: "A cell or merge range exceeds the local table limit.",
  },
  rowIndex: {
    de: "Die Tabelle überschreitet 10.000 Zeilen oder enthält einen ungültigen Zeilenindex.",
    en: "The table exceeds 10,000 rows or contains an invalid row index.",
  },
  columnIndex: {
    de: "Die Tabelle überschreitet 100 Spalten oder enthält einen ungültigen Spaltenindex.",
    en: "The table exceeds 100 columns or contains an invalid column index.",
  },
  mergeForm: {
    de: "Die Tabelle enthält einen ungültigen Zellverbindungsbereich.",
    en: "The table contains an invalid merged-cell range.",
  },
  mergeCells: {
    de: "Die verbundenen Zellbereiche überschreiten 200.000 Zellen.",
    en: "The merged cell ranges exceed 200,000 cells.",
  },
  cellIndex: {
    de: "Die Tabelle enthält einen ungültigen Zellindex.",
    en: "The table contains an invalid cell index.",
  },
  cellLimit: {
    de: "Die Tabelle überschreitet 10.000 Zeilen, 100 Spalten oder 200.000 Zellen.",
    en: "The table exceeds 10,000 rows, 100 columns or 200,000 cells.",
  },
  embeddedObjects: {
    de: "Eingebettete Tabellenobjekte werden nicht importiert.",
    en: "Embedded spreadsheet objects are not imported.",
  },
  rectangles: {
    de: "Die rechteckigen Blattbereiche überschreiten insgesamt 200.000 Zellen.",
    en: "The rectangular sheet ranges exceed 200,000 cells in total.",
  },
  sheetRange: {
    de: "Das Tabellenblatt überschreitet die lokale Bereichsgrenze.",
    en: "The sheet exceeds the local range limit.",
  },
  invalidNumber: {
    de: "Die Tabelle enthält eine ungültige Zahl.",
    en: "The table contains an invalid number.",
  },
  invalidDate: {
    de: "Die Tabelle enthält ein ungültiges Datum.",
    en: "The table contains an invalid date.",
  },
  cellType: {
    de: "Ein Zelltyp in dieser Tabelle wird nicht unterstützt.",
    en: "A cell type in this table is not supported.",
  },
  sheetCount: { de: "Ungültige Anzahl Tabellenblätter.", en: "Invalid number of sheets." },
  sheetNames: {
    de: "Die Tabellenblattnamen sind ungültig oder doppelt.",
    en: "The sheet names are invalid or duplicated.",
  },
  sheetRows: {
    de: "Ein Tabellenblatt überschreitet 10.000 Zeilen.",
    en: "A sheet exceeds 10,000 rows.",
  },
  finiteNumbers: {
    de: "Tabellen enthalten nur endliche Zahlen.",
    en: "Tables may only contain finite numbers.",
  },
  cellDate: {
    de: "Eine Tabellenzelle enthält ein ungültiges Datum.",
    en: "A table cell contains an invalid date.",
  },
  cellText: {
    de: "Eine Tabellenzelle überschreitet die Excel-Textgrenze.",
    en: "A table cell exceeds the Excel text limit.",
  },
  contextTooLong: {
    de: "Der Tabellenkontext überschreitet 200.000 Zeichen. Bitte kleinere Blätter importieren.",
    en: "The table context exceeds 200,000 characters. Please import smaller sheets.",
  },
  noStoredValue: { de: " (kein gespeicherter Wert)", en: " (no stored value)" },
  csvTableName: { de: "Tabelle.csv", en: "Table.csv" },
  csvSheetName: { de: "Tabelle 1", en: "Sheet 1" },
} satisfies Record<string, LocalizedText>;

export const WORKER_MESSAGES = {
  busy: {
    de: "Tavro verarbeitet bereits zwei Dateien. Bitte den aktuellen Vorgang abwarten.",
    en: "Tavro is already processing two files. Please wait for the current operation to finish.",
  },
  unsupported: {
    de: "Die lokale Hintergrundverarbeitung ist in dieser Umgebung nicht verfügbar.",
    en: "Local background processing is not available in this environment.",
  },
  startFailed: {
    de: "Die lokale Hintergrundverarbeitung konnte nicht gestartet werden.",
    en: "Local background processing could not be started.",
  },
  timeout: {
    de: "Die lokale Dokumentverarbeitung hat das Zeitlimit überschritten. Der Vorgang wurde beendet; bitte einen kleineren Ausschnitt verwenden.",
    en: "Local document processing took longer than its time limit. The operation was stopped; please use a smaller excerpt.",
  },
  invalidReply: {
    de: "Die lokale Dokumentverarbeitung hat keine gültige Antwort geliefert.",
    en: "Local document processing returned an invalid response.",
  },
  failed: {
    de: "Die lokale Dokumentverarbeitung ist fehlgeschlagen.",
    en: "Local document processing failed.",
  },
  crashed: {
    de: "Die lokale Dokumentverarbeitung wurde unterbrochen. Deine bisherigen Dokumente bleiben erhalten.",
    en: "Local document processing was interrupted. Your existing documents are kept.",
  },
  unreadableReply: {
    de: "Das lokale Dokumentergebnis konnte nicht übertragen werden.",
    en: "The local document result could not be transferred.",
  },
  sendFailed: {
    de: "Die Datei konnte nicht an die lokale Hintergrundverarbeitung übergeben werden.",
    en: "The file could not be handed over to local background processing.",
  },
} satisfies Record<string, LocalizedText>;
