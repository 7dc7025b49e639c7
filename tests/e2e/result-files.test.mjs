// Saving results in the real program: the page's file names pass the native save's name rule,
// and a student who converted a Word file saves the result through the save dialog (the notice
// names the file chosen there), changes the original on disk, saves over it again and is offered
// a copy named with "-Tavro" instead. A long title in a script of three bytes per character still
// leaves room for the copy's name.
// The GTK file dialogs are answered with xdotool, as a student would answer them.
// A German and an English result's tables leave the page's worker with their numbers as numbers:
// LibreOffice shows the XLSX and CSV cells as written and sums each measured column, pdftotext
// reads the PDF's cells as written, and another Markdown reader shows the cells as typed.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { appendFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  click,
  pageExport,
  reloadPage,
  screenshot,
  skipIntroductionIfShown,
  type,
  waitFor,
} from './page-actions.mjs';
import { dialog, exists, gone, SAVE_DIALOG, saveAs } from './save-dialog.mjs';
import { DesktopSession } from './webdriver.mjs';
import { screenshot as screenShot, sleep, waitFor as waitUntil, xdotool } from './x11.mjs';

const FIXTURES = join(import.meta.dirname, '..', '..', 'web', 'src', 'documents', 'testing', 'fixtures');
const FIXTURE = join(FIXTURES, 'lernzettel.docx');
const OPEN_DIALOG = '(Kontext für Tavro auswählen|Choose context for Tavro)';
const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const SAVE_WORD = '.result-save button[data-format="docx"].button-primary';

// Clicks the enabled button with one of the labels (German or English).
function clickButton(app, labels) {
  return waitFor(
    app,
    'const button = [...document.querySelectorAll("button")].find(' +
      `(b) => ${JSON.stringify(labels)}.includes(b.textContent.trim()) && !b.disabled);` +
      'if (!button) return false; button.click(); return true;',
    { what: `the button ${labels[0]}` },
  );
}

// Tables of what students write. The cells of the German "Ausdruck" column are what the editor
// stores for 2*3, [1], a\b and 0,03* typed into it.
const SOURCE = {
  contextId: '0d7c2c3e-7a60-4a1d-9a3f-4b3c2b1a0f01',
  hash: 'h1',
  label: 'Statistisches Jahrbuch',
  quote: 'Der Umsatz betrug 83.200 Euro.',
};
const GERMAN = {
  id: '7d2e51f4-3c1d-4e8a-9f70-1a2b3c4d5e71',
  title: 'Städte im Vergleich',
  createdAt: '2026-12-14T08:00:00.000Z',
  updatedAt: '2026-12-14T09:00:00.000Z',
  sourceRefs: [SOURCE],
  blocks: [
    {
      type: 'paragraph',
      text: 'Die Werte der Städte sind nicht gerundet und werden mit der Quelle [S1] für die Auswertung verglichen.',
    },
    { type: 'heading', level: 2, text: 'Städte' },
    {
      type: 'table',
      headers: ['Ort', 'PLZ', 'Einwohner', 'Einkommen', 'Änderung', 'Umsatz', 'p-Wert', 'Ausdruck', 'Dicke', 'Trend'],
      rows: [
        ['Dresden', '01067', '15234', '35000', '\u22123,2', '83.200 [S1]', '0,001**', '2\\*3', '0.125', '-3%'],
        ['Berlin', '10115', '48120', '42000', '1,5', '12.500', '0,0001***', '\\[1\\]', '1.250', '12,25 %'],
        ['Köln', '50667', '61877', '51000', '\u22120,8', '41.000', '0,03\\*', 'a\\\\b', '10.5', '–'],
      ],
    },
  ],
};
const ENGLISH = {
  id: '8e3f51f4-3c1d-4e8a-9f70-1a2b3c4d5e72',
  title: 'Cities compared',
  createdAt: '2026-12-14T08:00:00.000Z',
  updatedAt: '2026-12-14T09:00:00.000Z',
  sourceRefs: [],
  blocks: [
    {
      type: 'paragraph',
      text: 'The values of the cities are not rounded and they are compared with the census for the report.',
    },
    { type: 'heading', level: 2, text: 'Cities' },
    {
      type: 'table',
      headers: ['City', 'Income', 'Price', 'Change', 'Measurement', 'Zip'],
      rows: [
        ['Boston', '35,000', '1,234.50', '\u22123.2', '1234567890', '02108'],
        ['Denver', '42,000', '2,345.75', '1.5', '', '80202'],
        ['Chicago', '51,000', '99.25', '\u22120.8', '', '60601'],
      ],
    },
  ],
};

// Tables whose numbers carry signs and symbols, whose headers name counts, and a running number;
// each beside identifiers that stay text. The German result has charts of two of its columns.
const running = (count, cells) =>
  Array.from({ length: count }, (_, index) => [String(index + 1), ...(cells[index] ?? cells[0].map(() => ''))]);
const chart = (labels, name, values) => ({
  type: 'code',
  language: 'chart',
  text: JSON.stringify({ type: 'bar', labels, series: [{ name, values }] }),
});
const GERMAN_SIGNS = {
  id: '9f4a51f4-3c1d-4e8a-9f70-1a2b3c4d5e73',
  title: 'Haushalt der Klasse',
  createdAt: '2026-12-14T08:00:00.000Z',
  updatedAt: '2026-12-14T09:00:00.000Z',
  sourceRefs: [],
  blocks: [
    {
      type: 'paragraph',
      text: 'Die Werte der Klasse sind nicht gerundet und werden mit dem Vorjahr für die Auswertung verglichen.',
    },
    { type: 'heading', level: 2, text: 'Haushalt' },
    {
      type: 'table',
      headers: ['Nr.', 'Änderung', 'Saldo', 'Anteil', 'Preis', 'Handy-Nutzung (h)', 'Anzahl Tel.', 'PLZ'],
      rows: running(10, [
        ['+1,5', '(1.234)', '12,5 %', '1.234,50 €', '2,5', '1200', '01067'],
        ['\u22123,2', '500', '40 %', '€ 12', '1,5', '3400', '10115'],
        ['0', '(20)', '47,5 %', '3,99 €', '4,0', '5600', '50667'],
      ]),
    },
    chart(['1', '2', '3'], 'Anteil', ['12,5 %', '40 %', '47,5 %']),
    chart(['1', '2', '3'], 'Anzahl Tel.', [1200, 3400, 5600]),
  ],
};
const ENGLISH_SIGNS = {
  id: 'a05a51f4-3c1d-4e8a-9f70-1a2b3c4d5e74',
  title: 'Phones in the class',
  createdAt: '2026-12-14T08:00:00.000Z',
  updatedAt: '2026-12-14T09:00:00.000Z',
  sourceRefs: [],
  blocks: [
    {
      type: 'paragraph',
      text: 'The values of the class are not rounded and they are compared with the year before for the report.',
    },
    { type: 'heading', level: 2, text: 'Phones' },
    {
      type: 'table',
      headers: ['No.', 'Change', 'No. of students', 'Phone use (h/day)', 'Number', 'Total number', 'Share', 'Price', 'Zip', 'Phone'],
      rows: running(10, [
        ['+2', '1200', '2.5', '12', '1500', '12.5%', '$1,234.50', '02108', '+1 202 555 0143'],
        ['\u22121', '2400', '3.5', '340', '2300', '40%', '-$3', '80202', '+44 20 7946 0958'],
        ['+4', '3600', '1.5', '7', '3100', '47.5%', '$12', '60601', '+49 30 1234567'],
      ]),
    },
  ],
};

// Results whose charts draw their table's columns: thousands dots, decimal commas, percentages,
// accounting negatives, standard errors in parentheses and amounts in either notation, and one
// chart that cannot be drawn. The charts stand on a page of their own, after the table.
const chartOf = (title, name, values, type = 'bar') => ({
  type: 'code',
  language: 'chart',
  text: JSON.stringify({ type, title, labels: ['Umsatz', 'Kosten', 'Gewinn'], series: [{ name, values }] }),
});
const column = (rows, index) => rows.map((row) => row[index]);
const GERMAN_CHART_ROWS = [
  ['Umsatz', '12.000', '(0,23)', '12.345', '50 %', '$1,234.50', '1,234'],
  ['Kosten', '(8.500)', '(0,11)', '8.200', '25 %', '-$3', '0,5'],
  ['Gewinn', '3.500', '(0,05)', '15.000', '12,5 %', '$0.99', '2,75'],
];
const GERMAN_CHARTS = {
  id: 'b16a51f4-3c1d-4e8a-9f70-1a2b3c4d5e75',
  title: 'Bilanz der Klasse',
  createdAt: '2026-12-14T08:00:00.000Z',
  updatedAt: '2026-12-14T09:00:00.000Z',
  sourceRefs: [],
  blocks: [
    {
      type: 'paragraph',
      text: 'Die Werte der Klasse sind nicht gerundet und werden mit dem Vorjahr für die Auswertung verglichen.',
    },
    { type: 'heading', level: 2, text: 'Bilanz' },
    {
      type: 'table',
      headers: ['Posten', 'Betrag', 'Std.-Fehler', 'Umsatz', 'Anteil', 'Preis', 'Dicke'],
      rows: GERMAN_CHART_ROWS,
    },
    { type: 'pageBreak' },
    chartOf('Betrag je Posten', 'Betrag', column(GERMAN_CHART_ROWS, 1)),
    chartOf('Umsatz je Posten', 'Umsatz', column(GERMAN_CHART_ROWS, 3)),
    chartOf('Anteil je Posten', 'Anteil', column(GERMAN_CHART_ROWS, 4)),
    chartOf('Preis je Posten', 'Preis', column(GERMAN_CHART_ROWS, 5)),
    chartOf('Dicke je Posten', 'Dicke', column(GERMAN_CHART_ROWS, 6)),
    chartOf('Verlauf', 'Dicke', ['1', 'viel', '2'], 'line'),
  ],
};
const ENGLISH_CHART_ROWS = [
  ['Umsatz', '12,000', '(0.23)', '12,345', '50%', '1.234,50 €', '1.5'],
  ['Kosten', '(8,500)', '(0.11)', '8,200', '25%', '($45.00)', '0.5'],
  ['Gewinn', '3,500', '(0.05)', '15,000', '12.5%', '¥500', '2.75'],
];
const ENGLISH_CHARTS = {
  id: 'c27a51f4-3c1d-4e8a-9f70-1a2b3c4d5e76',
  title: 'Balance of the class',
  createdAt: '2026-12-14T08:00:00.000Z',
  updatedAt: '2026-12-14T09:00:00.000Z',
  sourceRefs: [],
  blocks: [
    {
      type: 'paragraph',
      text: 'The values of the class are not rounded and they are compared with the year before for the report.',
    },
    { type: 'heading', level: 2, text: 'Balance' },
    {
      type: 'table',
      headers: ['Item', 'Amount', 'SE', 'Sales', 'Share', 'Price', 'Width'],
      rows: ENGLISH_CHART_ROWS,
    },
    { type: 'pageBreak' },
    chartOf('Amount by item', 'Amount', column(ENGLISH_CHART_ROWS, 1)),
    chartOf('Sales by item', 'Sales', column(ENGLISH_CHART_ROWS, 3)),
    chartOf('Share by item', 'Share', column(ENGLISH_CHART_ROWS, 4)),
    chartOf('Price by item', 'Price', column(ENGLISH_CHART_ROWS, 5)),
    chartOf('Width by item', 'Width', column(ENGLISH_CHART_ROWS, 6)),
    chartOf('Trend', 'Width', ['1', 'many', '2'], 'line'),
  ],
};

// Columns as students write them, one reading each: expenses all in parentheses, a balance
// mixing parentheses and a minus, amounts grouped with narrow and plain no-break spaces, a
// currency code with apostrophe groups, and grades; a chart of the expenses and one whose
// values carry units.
const ACCOUNT_ROWS = {
  de: [
    ['Miete', '(1.200)', '(1.234)', '1\u202f234,5', "CHF 1'234.50", '1,3'],
    ['Strom', '(800)', '-20', '987,25', 'CHF 980.00', '2,7'],
    ['Reise', '(5.500)', '500', '12\u00a0345', 'CHF 12\u2019000.00', '1,0'],
  ],
  en: [
    ['Rent', '(1,200)', '(1,234)', '1\u202f234.5', "CHF 1'234.50", '1.3'],
    ['Power', '(800)', '-20', '987.25', 'CHF 980.00', '2.7'],
    ['Travel', '(5,500)', '500', '12\u00a0345', 'CHF 12\u2019000.00', '1.0'],
  ],
};
const ACCOUNT_UNITS = {
  de: [['Gewicht', ['12 kg', '12,5 kg', '13 kg']], ['Temperatur', ['\u22123 °C', '37,5°', '\u20131,5 °C']], ['Weiteres', ['12 km/h', '3,5 h', '25‰']]],
  en: [['Weight', ['12 kg', '12.5 kg', '13 kg']], ['Temperature', ['\u22123 °C', '37.5°', '\u20131.5 °C']], ['Other', ['12 km/h', '3.5 h', '25‰']]],
};
function accountsResult(language) {
  const german = language === 'de';
  const rows = ACCOUNT_ROWS[language];
  const labels = rows.map((row) => row[0]);
  const chartBlock = (spec) => ({ type: 'code', language: 'chart', text: JSON.stringify(spec) });
  return {
    id: german ? 'd38a51f4-3c1d-4e8a-9f70-1a2b3c4d5e77' : 'e49a51f4-3c1d-4e8a-9f70-1a2b3c4d5e78',
    title: german ? 'Kasse der Klasse' : 'Cash of the class',
    createdAt: '2026-12-14T08:00:00.000Z',
    updatedAt: '2026-12-14T09:00:00.000Z',
    sourceRefs: [],
    blocks: [
      {
        type: 'paragraph',
        text: german
          ? 'Die Werte der Klasse sind nicht gerundet und werden mit dem Vorjahr für die Auswertung verglichen.'
          : 'The values of the class are not rounded and they are compared with the year before for the report.',
      },
      { type: 'heading', level: 2, text: german ? 'Kasse' : 'Cash' },
      {
        type: 'table',
        headers: german
          ? ['Posten', 'Aufwand', 'Saldo', 'Betrag', 'Preis', 'Note']
          : ['Item', 'Expenses', 'Balance', 'Amount', 'Price', 'Grade'],
        rows,
      },
      { type: 'pageBreak' },
      chartBlock({
        type: 'bar',
        title: german ? 'Aufwand je Posten' : 'Expenses by item',
        labels,
        series: [{ name: german ? 'Aufwand' : 'Expenses', values: rows.map((row) => row[1]) }],
      }),
      chartBlock({
        type: 'bar',
        title: german ? 'Messwerte' : 'Readings',
        labels: german ? ['Mo', 'Di', 'Mi'] : ['Mon', 'Tue', 'Wed'],
        series: ACCOUNT_UNITS[language].map(([name, values]) => ({ name, values })),
      }),
    ],
  };
}

// Debian's Python, which has the Markdown reader (python3-markdown).
const PYTHON = '/usr/bin/python3';
const hasTools =
  existsSync(PYTHON) &&
  ['soffice', 'pdftotext'].every((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0);

function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 170_000, ...options });
  assert.equal(result.status, 0, `${command}: ${result.stderr}`);
  return result.stdout;
}

// Adds a row of =SUM formulas under the data of the first sheet (row `row`, over rows 2 to
// row - 1) without stored results, so that LibreOffice computes them on loading.
const ADD_SUMS = `
import re, sys, zipfile
source, target, row, columns = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].split(",")
with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as new:
    for item in old.infolist():
        data = old.read(item.filename)
        if item.filename == "xl/worksheets/sheet1.xml":
            xml = data.decode()
            cells = "".join(f'<c r="{c}{row}"><f>SUM({c}2:{c}{row - 1})</f></c>' for c in columns)
            xml = re.sub(rf'<row r="{row}"[^>]*/>|<row r="{row}"[^>]*>.*?</row>', "", xml, flags=re.S)
            later = next((m for m in re.finditer(r'<row r="(\\d+)"', xml) if int(m.group(1)) > row), None)
            at = later.start() if later else xml.index("</sheetData>")
            data = (xml[:at] + f'<row r="{row}">{cells}</row>' + xml[at:]).encode()
        new.writestr(item, data)
`;

/** The cell types of the first sheet by reference: "n" for numbers, else the XML's type. */
function sheetTypes(xlsx) {
  const sheet = run(PYTHON, [
    '-c',
    'import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml").decode())',
    xlsx,
  ]);
  const types = {};
  for (const [, attributes] of sheet.matchAll(/<c ([^>]*?)\/?>/g)) {
    const reference = /r="([A-Z]+\d+)"/.exec(attributes)?.[1];
    if (reference) types[reference] = /t="([a-zA-Z]+)"/.exec(attributes)?.[1] ?? 'n';
  }
  return types;
}

// The number format of every cell of the first sheet, by reference, from the package's styles.
const SHEET_FORMATS = `
import json, re, sys, zipfile
import xml.etree.ElementTree as ET
NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
BUILT_IN = {0: "General", 1: "0", 2: "0.00", 3: "#,##0", 4: "#,##0.00", 9: "0%", 10: "0.00%"}
book = zipfile.ZipFile(sys.argv[1])
styles = ET.fromstring(book.read("xl/styles.xml"))
codes = dict(BUILT_IN)
for fmt in styles.iterfind("m:numFmts/m:numFmt", NS):
    codes[int(fmt.get("numFmtId"))] = fmt.get("formatCode")
xfs = [int(xf.get("numFmtId", "0")) for xf in styles.iterfind("m:cellXfs/m:xf", NS)]
sheet = ET.fromstring(book.read("xl/worksheets/sheet1.xml"))
print(json.dumps({c.get("r"): codes.get(xfs[int(c.get("s", "0"))], "?") for c in sheet.iter("{%s}c" % NS["m"])}))
`;

// A spreadsheet source as an office program saves it: a percent, a Swiss franc and a euro
// column, each with its number format.
const SPREADSHEET_SOURCE = `
import sys, zipfile
rows = [("Posten", "Anteil", "Betrag", "Saldo"), ("Miete", 0.125, 1234.5, -12), ("Essen", 0.4, 980, 20.25), ("Buch", 0.475, 12.3, -0.5)]
styles = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="3"><numFmt numFmtId="164" formatCode="0.0%"/><numFmt numFmtId="165" formatCode="&quot;CHF &quot;#,##0.00"/><numFmt numFmtId="166" formatCode="#,##0.00\\\\ [$€-407]"/></numFmts>
<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>
<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>
<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="166" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>
<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>
</styleSheet>"""
def cell(ref, value, style):
    if isinstance(value, str):
        return f'<c r="{ref}" t="inlineStr"><is><t>{value}</t></is></c>'
    return f'<c r="{ref}" s="{style}"><v>{value}</v></c>'
data = "".join(f'<row r="{r + 1}">' + "".join(cell(f"{'ABCD'[c]}{r + 1}", v, c) for c, v in enumerate(row)) + "</row>" for r, row in enumerate(rows))
sheet = f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><dimension ref="A1:D4"/><sheetData>{data}</sheetData></worksheet>'
parts = {
    "[Content_Types].xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/></Types>',
    "_rels/.rels": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
    "xl/workbook.xml": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Budget" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>',
    "xl/styles.xml": styles,
    "xl/worksheets/sheet1.xml": sheet,
}
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as book:
    for name, text in parts.items():
        book.writestr(name, text)
`;

/** LibreOffice's conversion of one file, as tab-separated rows of the cells as shown. */
function officeRows(folder, file, locale, infilter) {
  const language = locale.startsWith('de') ? 1031 : 1033;
  const out = join(folder, `shown-${Date.now()}`);
  mkdirSync(out);
  run(
    'soffice',
    [
      `-env:UserInstallation=file://${join(folder, 'profile')}`,
      '--headless',
      '--norestore',
      ...(infilter ? [`--infilter=${infilter}`] : []),
      '--convert-to',
      `csv:Text - txt - csv (StarCalc):9,34,76,1,,${language}`,
      '--outdir',
      out,
      file,
    ],
    { env: { ...process.env, LC_ALL: locale, LANG: locale } },
  );
  const name = readdirSync(out).find((entry) => entry.endsWith('.csv'));
  return readFileSync(join(out, name), 'utf8')
    .replace(/^\ufeff/, '')
    .split(/\r?\n/)
    .filter((line) => line !== '')
    .map((line) => line.split('\t'));
}

// The numbers each chart part of a package caches, by chart number (its series one after the
// other): xl/charts or word/charts.
const CHART_CACHES = `
import json, re, sys, zipfile
book = zipfile.ZipFile(sys.argv[1])
parts = sorted((n for n in book.namelist() if re.fullmatch(sys.argv[2] + r"/chart\\d+\\.xml", n)), key=lambda n: int(re.search(r"(\\d+)\\.xml", n).group(1)))
print(json.dumps([[float(v) for cache in re.findall(r"<c:numCache>.*?</c:numCache>", book.read(n).decode(), re.S) for v in re.findall(r"<c:v>(-?[\\d.eE+-]+)</c:v>", cache)] for n in parts]))
`;

// The numbers of the first sheet's cells, by column letter, rows 2 and below.
const SHEET_NUMBERS = `
import json, re, sys, zipfile
sheet = zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml").decode()
columns = {}
for ref, attributes, value in re.findall(r'<c r="([A-Z]+)(?:[2-9]|\\d\\d+)"([^>]*)>(?:<f>.*?</f>)?<v>([^<]*)</v>', sheet):
    if 't="' not in attributes: columns.setdefault(ref, []).append(float(value))
print(json.dumps(columns))
`;

/** A chart's value as the PDF prints it: the chart's decimals (at most 2), in the language. */
function chartTexts(values, language, percent) {
  const scaled = values.map((value) => (percent ? Number((value * 100).toPrecision(15)) : value));
  const places = (value) => (String(value).split('.')[1] ?? '').length;
  const digits = Math.min(2, Math.max(0, ...scaled.map(places)));
  const format = new Intl.NumberFormat(language === 'de' ? 'de-DE' : 'en-US', {
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
  });
  return scaled.map((value) => `${format.format(value)}${percent ? (language === 'de' ? ' %' : '%') : ''}`);
}

/** A CSV file as LibreOffice reads it in `locale`, written again as an XLSX package. */
function officeSheet(folder, file, locale, infilter) {
  const out = join(folder, `read-${Date.now()}`);
  mkdirSync(out);
  run(
    'soffice',
    [
      `-env:UserInstallation=file://${join(folder, 'profile')}`,
      '--headless',
      '--norestore',
      `--infilter=${infilter}`,
      '--convert-to',
      'xlsx',
      '--outdir',
      out,
      file,
    ],
    { env: { ...process.env, LC_ALL: locale, LANG: locale } },
  );
  return join(out, readdirSync(out).find((entry) => entry.endsWith('.xlsx')));
}

function isOurWordFile(path) {
  const bytes = readFileSync(path);
  const zip = bytes.subarray(0, 2).toString('latin1') === 'PK';
  return zip && bytes.includes(Buffer.from('word/document.xml'));
}

describe('result files', () => {
  let app;
  let folder;

  before(async () => {
    // Earlier test files share this HOME and may have stored a draft of their own.
    rmSync(join(DATA, 'workspace.enc'), { force: true });
    folder = realpathSync(mkdtempSync(join(tmpdir(), 'tavro-results-')));
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
    await skipIntroductionIfShown(app);
  });

  // The interface language the page runs in: a CSV is written for the student's spreadsheet
  // program, in that language.
  const useInterface = async (language) => {
    if ((await app.execute('return document.documentElement.lang;')) === language) return;
    await reloadPage(app, 'localStorage.setItem("tavro.language", arguments[0])', [language]);
    assert.equal(await app.execute('return document.documentElement.lang;'), language);
  };

  after(async () => {
    await app?.end();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('result file names pass the native save name rule', async () => {
    const titles = [
      'a'.repeat(200),
      '////',
      '漢'.repeat(70),
      '.NET',
      `${'a'.repeat(79)}👍b`,
      `${'a'.repeat(79)}👩‍🔬b`,
      'Kapitel 3: Zellen/Gewebe?',
      `${'Protokoll '.repeat(30)}\u202egpj.exe`,
    ];
    // The names the page gives and the names the worker offers, both for every title.
    const names = await app.executeAsync(
      'const [titles, done] = arguments;' +
        "import('/assets/documents-export.js')" +
        '.then((m) => done(titles.flatMap((title) =>' +
        "  [m.resultFileName(title, 'pdf'), m.exportFileName(title, 'pdf')])))" +
        '.catch((e) => done(String(e)));',
      [titles],
    );
    assert.ok(Array.isArray(names), String(names));
    // Neither keeps an invisible format character such as the right-to-left override.
    for (const name of names) assert.doesNotMatch(name, /(?![\u200c\u200d])\p{Cf}/u, name);
    // With a token that cannot be checked, save_export stops before its dialog: a name it
    // accepts comes back refused for the token, a name it refuses for the name.
    const refusal = async (name) =>
      (await app.invoke('save_export', { name, bytes: 'QQ==', expectedOrigin: 'kein-token' }))
        .rejected?.code;
    for (const name of names) {
      assert.ok(
        ['SOURCE_ORIGIN_INVALID', 'KEYCHAIN_UNAVAILABLE'].includes(await refusal(name)),
        `save_export accepts the name ${name}`,
      );
    }
    assert.equal(await refusal(`${'漢'.repeat(60)}.pdf`), 'EXPORT_NAME', 'the rule is the byte limit');
  });

  test('a converted Word file is saved, and over a changed original a copy is offered', async () => {
    const original = join(folder, 'lernzettel.docx');
    copyFileSync(FIXTURE, original);

    await click(app, '.ask-field__actions > button.button-quiet');
    const picker = await dialog(OPEN_DIALOG, 'file');
    await xdotool('key', '--clearmodifiers', 'ctrl+l');
    await sleep(200);
    await xdotool('type', '--delay', '20', original);
    await sleep(500);
    await screenShot('result-files-00-open-dialog');
    // As in the save dialog, a first Return may only take the offered completion.
    for (let i = 0; i < 3 && (await exists(picker)); ++i) {
      await xdotool('key', 'Return');
      await sleep(800);
    }
    await waitFor(
      app,
      "return [...document.querySelectorAll('.source-chip__name')]" +
        ".some((n) => n.textContent === 'lernzettel.docx');",
      { what: 'the Word file as a source', timeoutMs: 30_000 },
    );

    await type(app, '.ask-field__text', 'Konvertiere das in Word\uE007');
    await waitFor(app, `return document.querySelector('${SAVE_WORD}');`, {
      what: 'the save buttons of the converted result',
      timeoutMs: 60_000,
    });
    await waitFor(app, "return !document.querySelector('[data-run-active]');", { what: 'the run ending' });
    await screenshot(app, 'result-files-01-result');

    // First save: a new file next to the original.
    await click(app, SAVE_WORD);
    let save = await dialog(SAVE_DIALOG, 'save');
    await screenShot('result-files-02-save-dialog');
    const first = join(folder, 'Ergebnis.docx');
    await saveAs(save, first);
    await gone(save);
    await waitUntil(() => existsSync(first), { what: 'the saved result' });
    assert.ok(isOurWordFile(first), 'the saved file is the Word result');
    // The notice names the file the student chose in the dialog, not the one offered.
    const notice = await waitFor(app, "return document.querySelector('.toast span')?.textContent;", {
      what: 'the saved notice',
    });
    assert.match(notice, /^(Gespeichert|Saved): Ergebnis\.docx$/);
    await screenshot(app, 'result-files-02-saved-notice');

    // The original changes on disk; saving over it is refused and a copy is offered.
    const before = readFileSync(original);
    await appendFile(original, Buffer.from('geändert'));
    const changed = readFileSync(original);
    assert.notDeepEqual(changed, before);
    await click(app, SAVE_WORD);
    save = await dialog(SAVE_DIALOG, 'save');
    await saveAs(save, original);
    await gone(save);
    const title = await waitFor(
      app,
      "return document.querySelector('dialog.save-conflict[open] h2')?.textContent;",
      { what: 'the conflict dialog' },
    );
    assert.match(title, /^(Originaldatei wurde verändert|The original file was changed)$/);
    assert.deepEqual(readFileSync(original), changed, 'the changed original is untouched');
    await screenshot(app, 'result-files-03-conflict');

    await click(app, 'dialog.save-conflict .button-primary');
    save = await dialog(SAVE_DIALOG, 'save');
    await screenShot('result-files-04-copy-dialog');
    await saveAs(save, folder, { keepName: true });
    await gone(save);
    const copy = join(folder, 'lernzettel-Tavro.docx');
    await waitUntil(() => existsSync(copy), { what: 'the copy named with -Tavro' });
    assert.ok(isOurWordFile(copy));
    await waitFor(app, "return !document.querySelector('dialog.save-conflict');", {
      what: 'the dialog closed',
    });
    assert.match(
      await app.execute("return document.querySelector('.toast span')?.textContent;"),
      /^(Gespeichert|Saved): lernzettel-Tavro\.docx$/,
    );
    await screenshot(app, 'result-files-05-copy-saved');
    assert.deepEqual(readFileSync(original), changed);
  });

  test('a copy of a result with a long Chinese title is saved over a changed original', async () => {
    // The converted result of the test before, its original changed on disk: retitled
    // with 300 characters (the field keeps its limit of 240).
    const original = join(folder, 'lernzettel.docx');
    await appendFile(original, Buffer.from('noch einmal'));
    await clickButton(app, ['Bearbeiten', 'Edit']);
    await waitFor(app, "return document.querySelector('#editor-title-field') !== null;", {
      what: 'the editor',
    });
    await type(app, '#editor-title-field', `\uE009a\uE009${'学习笔记'.repeat(75)}\uE004`);
    await waitFor(
      app,
      "return document.querySelector('#editor-title-field').value.length === 240;",
      { what: 'the long title' },
    );
    await clickButton(app, ['Fertig', 'Done']);
    await waitFor(app, `return document.querySelector('${SAVE_WORD}');`, {
      what: 'the save buttons',
    });

    const before = readFileSync(original);
    await click(app, SAVE_WORD);
    let save = await dialog(SAVE_DIALOG, 'save');
    await saveAs(save, original);
    await gone(save);
    await waitFor(app, "return document.querySelector('dialog.save-conflict[open]') !== null;", {
      what: 'the conflict dialog',
    });
    assert.deepEqual(readFileSync(original), before, 'the changed original is untouched');
    await click(app, 'dialog.save-conflict .button-primary');
    save = await dialog(SAVE_DIALOG, 'save for the copy');
    await saveAs(save, folder, { keepName: true });
    await gone(save);
    const copy = await waitUntil(
      () => readdirSync(folder).find((name) => name.startsWith('学习') && name.endsWith('-Tavro.docx')),
      { what: 'the copy of the long title' },
    );
    assert.ok(Buffer.byteLength(copy) <= 180, copy);
    assert.ok(isOurWordFile(join(folder, copy)));
    await waitFor(app, "return !document.querySelector('dialog.save-conflict');", {
      what: 'the dialog closed',
    });
    await screenshot(app, 'result-files-06-long-title-copy-saved');
  });

  test("a German and an English result's table numbers stay numbers in every file", { skip: !hasTools && 'LibreOffice, pdftotext or Python is missing' }, async () => {
    const work = join(folder, 'tables');
    mkdirSync(work);
    const save = async (result, format) => {
      const file = await pageExport(app, result, format);
      assert.equal(file.error, undefined, file.error);
      // Plain names: LibreOffice without the German locale installed cannot open "Städte".
      const name = new Map([[GERMAN, 'de'], [ENGLISH, 'en'], [GERMAN_SIGNS, 'de-signs'], [ENGLISH_SIGNS, 'en-signs']]);
      const path = join(work, `${name.get(result)}.${format}`);
      writeFileSync(path, Buffer.from(file.bytes, 'base64'));
      return { path, warnings: file.warnings };
    };

    // The German XLSX: numbers where numbers were written, identifiers and starred values as
    // text, and a =SUM under every column that LibreOffice computes from the cells.
    const germanXlsx = await save(GERMAN, 'xlsx');
    const types = sheetTypes(germanXlsx.path);
    assert.deepEqual(
      ['B2', 'C2', 'D2', 'E2', 'F2', 'G2', 'H2', 'I2', 'J2'].map((cell) => [cell, types[cell] === 'n']),
      [['B2', false], ['C2', true], ['D2', true], ['E2', true], ['F2', true], ['G2', false], ['H2', false], ['I2', true], ['J2', true]],
    );
    const germanSums = join(work, 'de-sums.xlsx');
    run(PYTHON, ['-c', ADD_SUMS, germanXlsx.path, germanSums, '5', 'B,C,D,E,F,I']);
    const german = officeRows(work, germanSums, 'de_DE.UTF-8');
    assert.deepEqual(german.slice(1, 5), [
      ['Dresden', '01067', '15234', '35000', '-3,2', '83.200', '0,001**', '2*3', '0,125', '-3%'],
      ['Berlin', '10115', '48120', '42000', '1,5', '12.500', '0,0001***', '[1]', '1,250', '12,25 %'],
      ['Köln', '50667', '61877', '51000', '-0,8', '41.000', '0,03*', 'a\\b', '10,500', '–'],
      ['', '0', '125231', '128000', '-2,5', '136700', '', '', '11,875', ''],
    ]);

    // The German CSV in a German interface: ";", decimal commas, nothing protected; LibreOffice
    // reads the same numbers. Every number of a column in one form, without thousands groups.
    await useInterface('de');
    const germanCsv = await save(GERMAN, 'csv');
    assert.deepEqual(germanCsv.warnings, []);
    assert.deepEqual(readFileSync(germanCsv.path, 'utf8').split('\r\n'), [
      '\ufeffOrt;PLZ;Einwohner;Einkommen;Änderung;Umsatz;p-Wert;Ausdruck;Dicke;Trend',
      'Dresden;01067;15234;35000;-3,2;83200;0,001**;2*3;0,125;-3%',
      'Berlin;10115;48120;42000;1,5;12500;0,0001***;[1];1,250;12,25 %',
      'Köln;50667;61877;51000;-0,8;41000;0,03*;a\\b;10,5;–',
      '',
    ]);
    const csvBook = officeRows(work, germanCsv.path, 'de_DE.UTF-8', 'CSV:59,34,76,1,,1031');
    assert.deepEqual(csvBook.slice(1).map((row) => [row[2], row[4], row[5], row[8]]), [
      ['15234', '-3,2', '83200', '0,125'],
      ['48120', '1,5', '12500', '1,25'],
      ['61877', '-0,8', '41000', '10,5'],
    ]);
    const germanSignsCsv = readFileSync((await save(GERMAN_SIGNS, 'csv')).path, 'utf8').split('\r\n');
    assert.equal(germanSignsCsv[1], '1;+1,5;(1234);12,5 %;1234,50 €;2,5;1200;01067');
    assert.equal(germanSignsCsv[2], '2;-3,2;500;40 %;€ 12;1,5;3400;10115');

    // The German PDF: every cell as written, "-3%" without spaces put into it, the citation
    // after 83.200 still there.
    const germanPdf = await save(GERMAN, 'pdf');
    const pdfText = run('pdftotext', [germanPdf.path, '-']).replace(/\s+/g, ' ');
    for (const cell of ['01067', '−3,2', '83.200', '0,001**', '0,0001***', '2*3', '[1]', 'a\\b', '0,03*', '0.125', '-3%', '12,25 %']) {
      assert.ok(pdfText.includes(cell), `"${cell}" missing in:\n${pdfText}`);
    }
    assert.doesNotMatch(pdfText, /-3\s+%|[\u2007\u2008]/);
    assert.match(pdfText, /Statistisches Jahrbuch/);

    // The Word file: the cells as written, the cited number with its citation.
    const germanWord = await save(GERMAN, 'docx');
    run(
      'soffice',
      [
        `-env:UserInstallation=file://${join(work, 'profile')}`,
        '--headless',
        '--norestore',
        '--convert-to',
        'txt:Text (encoded):UTF8',
        '--outdir',
        work,
        germanWord.path,
      ],
      { env: { ...process.env, LC_ALL: 'de_DE.UTF-8', LANG: 'de_DE.UTF-8' } },
    );
    const wordText = readFileSync(germanWord.path.replace(/\.docx$/, '.txt'), 'utf8').replace(/\s+/g, ' ');
    for (const cell of ['−3,2', '83.200', '0,001**', '0,0001***', '2*3', '[1]', 'a\\b', '0,03*', '-3%']) {
      assert.ok(wordText.includes(cell), `"${cell}" missing in:\n${wordText}`);
    }
    assert.match(wordText, /Statistisches Jahrbuch/);

    // The Markdown file: the cells as the editor holds them, which another reader shows as typed.
    const markdown = await save(GERMAN, 'md');
    const text = readFileSync(markdown.path, 'utf8');
    assert.ok(text.includes('| 0,001** | 2\\*3 | 0.125 |'), text);
    assert.ok(text.includes('| 0,03\\* | a\\\\b | 10.5 |'), text);
    const html = run(PYTHON, [
      '-c',
      'import sys, markdown; print(markdown.markdown(open(sys.argv[1], encoding="utf-8").read(), extensions=["tables"]))',
      markdown.path,
    ]);
    const cells = [...html.matchAll(/<td>(.*?)<\/td>/g)].map(([, cell]) => cell);
    for (const typed of ['2*3', '[1]', 'a\\b', '0,03*', '0,001**', '0,0001***']) {
      assert.ok(cells.includes(typed), `"${typed}" not shown in: ${cells.join(' | ')}`);
    }

    // The English XLSX: thousands commas and a lone measurement as numbers, shown as written.
    const englishXlsx = await save(ENGLISH, 'xlsx');
    const englishSums = join(work, 'en-sums.xlsx');
    run(PYTHON, ['-c', ADD_SUMS, englishXlsx.path, englishSums, '5', 'B,C,D,E,F']);
    const english = officeRows(work, englishSums, 'en_US.UTF-8');
    assert.deepEqual(english.slice(1, 5), [
      ['Boston', '35,000', '1,234.50', '-3.2', '1234567890', '02108'],
      ['Denver', '42,000', '2,345.75', '1.5', '', '80202'],
      ['Chicago', '51,000', '99.25', '-0.8', '', '60601'],
      ['', '128000', '3679.5', '-2.5', '1234567890', '0'],
    ]);

    // The English CSV in an English interface: "," and decimal points; LibreOffice reads the
    // numbers.
    await useInterface('en');
    const englishCsv = await save(ENGLISH, 'csv');
    assert.deepEqual(readFileSync(englishCsv.path, 'utf8').split('\r\n'), [
      '\ufeffCity,Income,Price,Change,Measurement,Zip',
      'Boston,35000,1234.50,-3.2,1234567890,02108',
      'Denver,42000,2345.75,1.5,,80202',
      'Chicago,51000,99.25,-0.8,,60601',
      '',
    ]);
    const englishBook = officeRows(work, englishCsv.path, 'en_US.UTF-8', 'CSV:44,34,76,1,,1033');
    assert.deepEqual(englishBook.slice(1).map((row) => row.slice(1, 4)), [
      ['35000', '1234.5', '-3.2'],
      ['42000', '2345.75', '1.5'],
      ['51000', '99.25', '-0.8'],
    ]);
    const englishSignsCsv = readFileSync((await save(ENGLISH_SIGNS, 'csv')).path, 'utf8').split('\r\n');
    assert.equal(englishSignsCsv[2], '2,-1,2400,3.5,340,2300,40%,-$3,80202,+44 20 7946 0958');

    // Signed changes, parenthesised negatives, percentages and amounts, counts under headers
    // that also name phones or numbers, and a running number: numbers shown as written, which
    // =SUM adds; the identifiers beside them stay text.
    const signs = [
      [GERMAN_SIGNS, 'de_DE.UTF-8', ['A', 'B', 'C', 'D', 'E', 'F', 'G'], ['H']],
      [ENGLISH_SIGNS, 'en_US.UTF-8', ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'], ['I', 'J']],
    ];
    const shown = {};
    for (const [result, locale, measured, identifiers] of signs) {
      const language = locale.slice(0, 2);
      const file = await save(result, 'xlsx');
      const types = sheetTypes(file.path);
      for (const column of measured) {
        for (let row = 2; row <= 4; row += 1) assert.equal(types[`${column}${row}`], 'n', `${language} ${column}${row}`);
      }
      for (const column of identifiers) assert.equal(types[`${column}2`], 's', `${language} ${column}2`);
      const sums = join(work, `${language}-signs-sums.xlsx`);
      run(PYTHON, ['-c', ADD_SUMS, file.path, sums, '12', measured.join(',')]);
      const rows = officeRows(work, sums, locale);
      // Every cell shows what was written (LibreOffice writes the typographic minus as "-").
      const table = result.blocks.find((block) => block.type === 'table');
      assert.deepEqual(rows.slice(0, 11), [table.headers, ...table.rows].map((row) => row.map((cell) => cell.replace('\u2212', '-'))));
      shown[language] = { rows, formats: JSON.parse(run(PYTHON, ['-c', SHEET_FORMATS, file.path])), file };
    }
    assert.deepEqual(shown.de.rows[11], ['55', '-1,7', '-754', '1', '1250,49', '8', '10200', '']);
    assert.deepEqual(shown.en.rows[11], ['55', '5', '7200', '7.5', '359', '6900', '1', '1243.5', '', '']);
    // The number formats in the file: each number shown as written.
    const formats = (language, cells) => cells.map((cell) => [cell, shown[language].formats[cell]]);
    assert.deepEqual(
      formats('de', ['A2', 'A11', 'B2', 'B3', 'B4', 'C2', 'C3', 'C4', 'D2', 'D3', 'E2', 'E3', 'F2', 'G2']),
      [
        ['A2', '0'], ['A11', '0'],
        ['B2', '+0.0;-0.0;+0.0'], ['B3', '0.0'], ['B4', '0.0;-0.0;0'],
        ['C2', '#,##0;(#,##0)'], ['C3', '0'], ['C4', '0;(0)'],
        ['D2', '0.0" "%;-0.0" "%'], ['D3', '0" "%;-0" "%'],
        ['E2', '#,##0.00" €"'], ['E3', '"€ "0'],
        ['F2', '0.0'], ['G2', '0'],
      ],
    );
    assert.deepEqual(
      formats('en', ['B2', 'B3', 'D2', 'G2', 'G3', 'H2', 'H3', 'H4']),
      [
        ['B2', '+0;-0;+0'], ['B3', '0'], ['D2', '0.0'],
        ['G2', '0.0%;-0.0%'], ['G3', '0%;-0%'],
        ['H2', '"$"#,##0.00'], ['H3', '"$"0'], ['H4', '"$"0'],
      ],
    );
    // The German charts refer to the table's own columns: nothing is written beside it.
    const parts = run(PYTHON, [
      '-c',
      'import sys, zipfile; b = zipfile.ZipFile(sys.argv[1]); print("\\n".join(b.read(f"xl/charts/chart{n}.xml").decode() for n in (1, 2)))',
      shown.de.file.path,
    ]);
    assert.ok(parts.includes("<c:f>'Haushalt'!$D$2:$D$4</c:f>"), 'the share chart refers to the column');
    assert.ok(parts.includes("<c:f>'Haushalt'!$G$2:$G$4</c:f>"), 'the count chart refers to the column');
    assert.deepEqual(Object.keys(sheetTypes(shown.de.file.path)).filter((cell) => /^[I-Z]\d+$/.test(cell)), []);

    // The CSV repeats each cell as written.

    // The German PDF exported while the interface is English: its chart's numbers are German.
    await useInterface('en');
    try {
      assert.equal(await app.execute('return document.documentElement.lang;'), 'en');
      const signsPdf = await save(GERMAN_SIGNS, 'pdf');
      const text = run('pdftotext', [signsPdf.path, '-']).replace(/\s+/g, ' ');
      for (const cell of ['+1,5', '(1.234)', '12,5 %', '1.234,50 €', '€ 12', '5.600', '3.400', '4.000']) {
        assert.ok(text.includes(cell), `"${cell}" missing in:\n${text}`);
      }
      assert.doesNotMatch(text, /\b(?:1|3|5),[246]00\b|47\.5/);
    } finally {
      await reloadPage(app, 'localStorage.removeItem("tavro.language")');
    }
  });
  test("a German and an English result's charts draw the numbers their table cells hold, in every file", { skip: !hasTools && 'LibreOffice, pdftotext or Python is missing' }, async () => {
    const work = join(folder, 'charts');
    mkdirSync(work);
    const cases = [
      [GERMAN_CHARTS, 'de', 'de_DE.UTF-8', 'CSV:59,34,76,1,,1031', /Verlauf.*viel|viel.*Verlauf/s],
      [ENGLISH_CHARTS, 'en', 'en_US.UTF-8', 'CSV:44,34,76,1,,1033', /Trend.*many|many.*Trend/s],
    ];
    // The table's number columns (Betrag/Amount to Dicke/Width), each drawn by one chart.
    const charted = ['B', 'D', 'E', 'F', 'G'];
    const expected = {
      de: { B: [12000, -8500, 3500], C: [0.23, 0.11, 0.05], D: [12345, 8200, 15000], E: [0.5, 0.25, 0.125], F: [1234.5, -3, 0.99], G: [1.234, 0.5, 2.75] },
      en: { B: [12000, -8500, 3500], C: [0.23, 0.11, 0.05], D: [12345, 8200, 15000], E: [0.5, 0.25, 0.125], F: [1234.5, -45, 500], G: [1.5, 0.5, 2.75] },
    };
    const sums = {
      de: ['', '7000', '0,39', '35545', '87,50 %', '1232,49', '4,484'],
      en: ['', '7000', '0.39', '35545', '87.50%', '1689.5', '4.75'],
    };
    for (const [result, language, locale, infilter, leftOut] of cases) {
      const save = async (format) => {
        const file = await pageExport(app, result, format);
        assert.equal(file.error, undefined, file.error);
        const path = join(work, `${language}.${format}`);
        writeFileSync(path, Buffer.from(file.bytes, 'base64'));
        return { path, warnings: file.warnings ?? [] };
      };
      // The XLSX cells hold the student's numbers: standard errors positive, costs negative.
      const xlsx = await save('xlsx');
      const cells = JSON.parse(run(PYTHON, ['-c', SHEET_NUMBERS, xlsx.path]));
      assert.deepEqual(cells, expected[language], `${language} cells`);
      // Its charts, the Word charts and the PDF charts show exactly those cells.
      const xlsxCharts = JSON.parse(run(PYTHON, ['-c', CHART_CACHES, xlsx.path, 'xl/charts']));
      assert.deepEqual(xlsxCharts, charted.map((letter) => cells[letter]), `${language} XLSX charts`);
      const word = await save('docx');
      assert.deepEqual(JSON.parse(run(PYTHON, ['-c', CHART_CACHES, word.path, 'word/charts'])), xlsxCharts, `${language} Word charts`);
      const pdf = await save('pdf');
      const chartPages = run('pdftotext', ['-f', '2', pdf.path, '-']).replace(/\u2212/g, '-').replace(/\s+/g, ' ');
      charted.forEach((letter, index) => {
        for (const text of chartTexts(cells[letter], language, letter === 'E')) {
          assert.ok(chartPages.includes(` ${text.replace(/\s+/g, ' ')} `), `${language} chart ${index + 1}: "${text}" missing in:\n${chartPages}`);
        }
      });
      // The chart that cannot be drawn is named, with its reason, by every file.
      for (const file of [xlsx, word, pdf]) assert.ok(file.warnings.some((warning) => leftOut.test(warning)), JSON.stringify(file.warnings));

      // LibreOffice sums the standard errors and the accounts as the student wrote them.
      const summed = join(work, `${language}-sums.xlsx`);
      run(PYTHON, ['-c', ADD_SUMS, xlsx.path, summed, '5', 'B,C,D,E,F,G']);
      // LibreOffice puts a no-break space before its percent sign.
      const shownSums = (file) => officeRows(work, file, locale)[4].map((cell) => cell.replace(/\u00a0/g, ' '));
      assert.deepEqual(shownSums(summed), sums[language], `${language} XLSX sums`);
      // The CSV, saved in an interface of the document's language, reads as the same numbers
      // in LibreOffice of that language.
      await useInterface(language);
      const csv = await save('csv');
      const read = officeSheet(work, csv.path, locale, infilter);
      const csvSums = join(work, `${language}-csv-sums.xlsx`);
      run(PYTHON, ['-c', ADD_SUMS, read, csvSums, '5', 'B,C,D,E,F,G']);
      assert.deepEqual(shownSums(csvSums), sums[language], `${language} CSV sums:\n${readFileSync(csv.path, 'utf8')}`);
      assert.doesNotMatch(readFileSync(csv.path, 'utf8'), /\u2212|\(0[.,]/);
    }

    // A CSV source whose first line names its delimiter keeps its header and its identifiers.
    const source = 'sep=;\r\nMatrikelnummer;Name;Note\r\n0123456;Ada;1,3\r\n7654321;Ben;2,0\r\n';
    const imported = await app.executeAsync(
      'const [text, done] = arguments;' +
        "import('/assets/documents.js')" +
        ".then((documents) => documents.importFile(new File([text], 'noten.csv')))" +
        '.then((result) => done({ rows: result.table.sheets[0].rows }),' +
        '  (error) => done({ error: String(error && error.message) }));',
      [source],
    );
    assert.equal(imported.error, undefined, imported.error);
    assert.deepEqual(imported.rows.map((row) => row.map((cell) => cell.value)), [
      ['Matrikelnummer', 'Name', 'Note'],
      ['0123456', 'Ada', 1.3],
      ['7654321', 'Ben', 2],
    ]);
  });
  test('every column of a source or result is read one way, accounts stay negative and charts with units are drawn, in every file', { skip: !hasTools && 'LibreOffice, pdftotext or Python is missing' }, async () => {
    const work = join(folder, 'columns');
    mkdirSync(work);
    const write = (name, base64) => {
      const path = join(work, name);
      writeFileSync(path, Buffer.from(base64, 'base64'));
      return path;
    };
    const sumRow = (file, locale, row, columns) => {
      const summed = file.replace(/\.xlsx$/, '-sums.xlsx');
      run(PYTHON, ['-c', ADD_SUMS, file, summed, String(row), columns]);
      // LibreOffice puts a no-break space before its percent sign.
      return officeRows(work, summed, locale).map((cells) => cells.map((cell) => cell.replace(/\u00a0/g, ' ')));
    };

    // Two sources: a comma file with quoted German decimals and a German tab file. Each is
    // imported, written as XLSX and CSV, and the CSV imported again.
    const sources = {
      comma: ['betrag.csv', 'Posten,Betrag\r\nMiete,"1.234,50"\r\nBuch,"99,90"\r\nHeft,"12,00"\r\n'],
      tab: [
        'anteile.csv',
        'Fach\tAnteil\tNote\tAufwand\tSaldo\r\n' +
          'Mathe\t35,5 %\t1,3\t(1.200)\t(1.234)\r\n' +
          'Physik\t24,5 %\t2,7\t(800)\t-20\r\n' +
          'Chemie\t40 %\t1,0\t(5.500)\t500\r\n',
      ],
    };
    const trips = {};
    for (const [key, [name, text]] of Object.entries(sources)) {
      const trip = await app.executeAsync(
        'const [text, name, done] = arguments;' +
          "Promise.all([import('/assets/documents.js'), import('/assets/documents-export.js')])" +
          '.then(async ([documents, exports]) => {' +
          '  const values = (book) => book.sheets[0].rows.map((row) => row.map((cell) => cell.value));' +
          '  const first = await documents.importFile(new File([text], name));' +
          '  const files = {};' +
          "  for (const format of ['xlsx', 'csv']) {" +
          '    const file = await exports.exportTable(first.table, format, 0);' +
          "    let binary = ''; for (const byte of file.bytes) binary += String.fromCharCode(byte);" +
          '    files[format] = btoa(binary);' +
          '  }' +
          "  const again = await documents.importFile(new File([Uint8Array.from(atob(files.csv), (c) => c.charCodeAt(0))], 'again.csv'));" +
          '  done({ values: values(first.table), warnings: first.warnings, files, again: values(again.table) });' +
          '}).catch((error) => done({ error: String(error && error.message) }));',
        [text, name],
      );
      assert.equal(trip.error, undefined, trip.error);
      // A second trip through the CSV changes nothing.
      assert.deepEqual(trip.again, trip.values, `${key}: the CSV read again`);
      trips[key] = trip;
    }
    assert.deepEqual(trips.comma.values.slice(1), [['Miete', 1234.5], ['Buch', 99.9], ['Heft', 12]]);
    assert.deepEqual(trips.tab.values.slice(1), [
      ['Mathe', 0.355, 1.3, -1200, -1234],
      ['Physik', 0.245, 2.7, -800, -20],
      ['Chemie', 0.4, 1, -5500, 500],
    ]);
    assert.deepEqual([...trips.comma.warnings, ...trips.tab.warnings], []);
    const commaRows = sumRow(write('betrag.xlsx', trips.comma.files.xlsx), 'de_DE.UTF-8', 5, 'B');
    assert.deepEqual(commaRows.map((row) => row[1]), ['Betrag', '1.234,50', '99,90', '12,00', '1346,4']);
    const tabRows = sumRow(write('anteile.xlsx', trips.tab.files.xlsx), 'de_DE.UTF-8', 5, 'B,C,D,E');
    assert.deepEqual(tabRows.slice(1), [
      ['Mathe', '35,5 %', '1,3', '(1.200)', '(1.234)'],
      ['Physik', '24,5 %', '2,7', '(800)', '-20'],
      ['Chemie', '40 %', '1,0', '(5.500)', '500'],
      ['', '100,00 %', '5', '-7500', '-754'],
    ]);

    // Two results, German and English: the same columns in every file.
    const expected = {
      B: [-1200, -800, -5500],
      C: [-1234, -20, 500],
      D: [1234.5, 987.25, 12345],
      E: [1234.5, 980, 12000],
      F: [1.3, 2.7, 1],
    };
    const units = [12, 12.5, 13, -3, 37.5, -1.5, 12, 3.5, 25];
    const cases = [
      ['de', 'de_DE.UTF-8', 'CSV:59,34,76,1,,1031', ['', '-7500', '-754', '14566,75', '14214,5', '5']],
      ['en', 'en_US.UTF-8', 'CSV:44,34,76,1,,1033', ['', '-7500', '-754', '14566.75', '14214.5', '5']],
    ];
    for (const [language, locale, infilter, sums] of cases) {
      const result = accountsResult(language);
      const save = async (format) => {
        const file = await pageExport(app, result, format);
        assert.equal(file.error, undefined, file.error);
        return { path: write(`accounts-${language}.${format}`, file.bytes), warnings: file.warnings ?? [] };
      };
      const xlsx = await save('xlsx');
      const numbers = JSON.parse(run(PYTHON, ['-c', SHEET_NUMBERS, xlsx.path]));
      assert.deepEqual(Object.fromEntries(Object.keys(expected).map((letter) => [letter, numbers[letter]])), expected, `${language} cells`);
      // The expense chart refers to the table's column; the unit chart draws its numbers.
      const xlsxCharts = JSON.parse(run(PYTHON, ['-c', CHART_CACHES, xlsx.path, 'xl/charts']));
      assert.deepEqual(xlsxCharts, [expected.B, units], `${language} XLSX charts`);
      const word = await save('docx');
      assert.deepEqual(JSON.parse(run(PYTHON, ['-c', CHART_CACHES, word.path, 'word/charts'])), xlsxCharts, `${language} Word charts`);
      const pdf = await save('pdf');
      const chartPage = run('pdftotext', ['-f', '2', pdf.path, '-']).replace(/\u2212/g, '-').replace(/\s+/g, ' ');
      for (const text of [...chartTexts(expected.B, language, false), ...chartTexts(units, language, false)]) {
        assert.ok(chartPage.includes(` ${text} `), `${language}: "${text}" missing in:\n${chartPage}`);
      }
      // No chart is left out of any file.
      for (const file of [xlsx, word, pdf]) assert.deepEqual(file.warnings, [], `${language} ${file.path}`);

      // LibreOffice shows the accounts in their parentheses and sums what the student means.
      const shown = sumRow(xlsx.path, locale, 5, 'B,C,D,E,F');
      // (The unit chart's data stands beside the table, after an empty column.)
      assert.deepEqual(shown[4].slice(0, 6), sums, `${language} XLSX sums`);
      const group = language === 'de' ? '.' : ',';
      assert.deepEqual(
        shown.slice(1, 4).map((row) => row.slice(1, 3)),
        [[`(1${group}200)`, `(1${group}234)`], ['(800)', '-20'], [`(5${group}500)`, '500']],
        `${language} accounts shown`,
      );
      // The CSV keeps every sign; LibreOffice of the interface's language reads the same sums.
      await useInterface(language);
      const csv = await save('csv');
      const csvText = readFileSync(csv.path, 'utf8');
      for (const sign of ['(800)', '-20']) assert.ok(csvText.includes(sign), csvText);
      const read = officeSheet(work, csv.path, locale, infilter);
      assert.deepEqual(sumRow(read, locale, 5, 'B,C,D,E,F')[4].slice(0, 6), sums, `${language} CSV sums:\n${csvText}`);
    }
  });

  test('a German tab CSV and a spreadsheet source are written again as CSV and XLSX that LibreOffice reads as the same numbers', { skip: !hasTools && 'LibreOffice, pdftotext or Python is missing' }, async () => {
    const work = join(folder, 'sources');
    mkdirSync(work);
    // Imports a source in the page and writes it again as XLSX and CSV.
    const trip = async (bytes, name) => {
      const result = await app.executeAsync(
        'const [data, name, done] = arguments;' +
          "Promise.all([import('/assets/documents.js'), import('/assets/documents-export.js')])" +
          '.then(async ([documents, exports]) => {' +
          '  const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));' +
          '  const first = await documents.importFile(new File([bytes], name));' +
          '  const files = {};' +
          "  for (const format of ['xlsx', 'csv']) {" +
          '    const file = await exports.exportTable(first.table, format, 0);' +
          "    let binary = ''; for (const byte of file.bytes) binary += String.fromCharCode(byte);" +
          '    files[format] = btoa(binary);' +
          '  }' +
          '  done({ values: first.table.sheets[0].rows.map((row) => row.map((cell) => cell.type === "formula" ? cell.cached?.value : cell.value)), files });' +
          '}).catch((error) => done({ error: String(error && error.message) }));',
        [Buffer.from(bytes).toString('base64'), name],
      );
      assert.equal(result.error, undefined, result.error);
      const write = (format, suffix) => {
        const path = join(work, `${name.replace(/\.\w+$/, '')}-${suffix}.${format}`);
        writeFileSync(path, Buffer.from(result.files[format], 'base64'));
        return path;
      };
      return { values: result.values, write };
    };
    // LibreOffice's reading of a file with a row of =SUM under rows 2 to 4: the cells as shown.
    const summed = (xlsx, locale, columns) => {
      const target = xlsx.replace(/\.xlsx$/, `-sums-${locale.slice(0, 2)}.xlsx`);
      run(PYTHON, ['-c', ADD_SUMS, xlsx, target, '5', columns]);
      return officeRows(work, target, locale).map((cells) => cells.map((cell) => cell.replace(/\u00a0/g, ' ')));
    };
    const GERMAN_CSV = 'CSV:9,34,76,1,,1031';

    // A German tab file: a bank's minus after the amount, a minus after the currency sign, a
    // blank after a tab, and amounts of thousands that only the German interface decides.
    await useInterface('de');
    const tab = await trip(
      'Posten\tBetrag\tAnteil\tMenge\r\n' +
        'Miete\t1.234,56-\t12,5 %\t1.234\r\n' +
        'Buch\t€ -12,00\t 40 %\t2.500\r\n' +
        'Gebühr\tCHF -62,30\t47,5 %\t500\r\n',
      'konto.csv',
    );
    assert.deepEqual(tab.values.slice(1), [
      ['Miete', -1234.56, 0.125, 1234],
      ['Buch', -12, 0.4, 2500],
      ['Gebühr', -62.3, 0.475, 500],
    ]);
    const tabCsv = tab.write('csv', 'de');
    // Written again in German: decimal commas, the file's tab, no thousands groups.
    assert.deepEqual(readFileSync(tabCsv, 'utf8').split('\r\n'), [
      '\ufeffPosten\tBetrag\tAnteil\tMenge',
      'Miete\t-1234,56\t12,5 %\t1234',
      'Buch\t€ -12,00\t40 %\t2500',
      'Gebühr\t-62,30\t47,5 %\t500',
      '',
    ]);
    const tabSums = [['', '-1308,86', '100,00 %', '4234']];
    assert.deepEqual(summed(officeSheet(work, tabCsv, 'de_DE.UTF-8', GERMAN_CSV), 'de_DE.UTF-8', 'B,C,D').slice(4), tabSums, readFileSync(tabCsv, 'utf8'));
    // Its XLSX shows every amount as written, and LibreOffice sums them alike.
    const tabXlsx = tab.write('xlsx', 'de');
    assert.deepEqual(summed(tabXlsx, 'de_DE.UTF-8', 'B,C,D').slice(1), [
      ['Miete', '1.234,56-', '12,5 %', '1.234'],
      ['Buch', '€ -12,00', '40 %', '2.500'],
      ['Gebühr', 'CHF -62,30', '47,5 %', '500'],
      ...tabSums,
    ]);

    // A spreadsheet with percent, franc and euro formats, written again in a German and an
    // English interface: a percentage stays a percentage, an amount an amount.
    const source = join(work, 'budget.xlsx');
    run(PYTHON, ['-c', SPREADSHEET_SOURCE, source]);
    const spreadsheet = {};
    for (const [language, locale, infilter] of [
      ['de', 'de_DE.UTF-8', 'CSV:59,34,76,1,,1031'],
      ['en', 'en_US.UTF-8', 'CSV:44,34,76,1,,1033'],
    ]) {
      await useInterface(language);
      const book = await trip(readFileSync(source), 'budget.xlsx');
      assert.deepEqual(book.values.slice(1), [
        ['Miete', 0.125, 1234.5, -12],
        ['Essen', 0.4, 980, 20.25],
        ['Buch', 0.475, 12.3, -0.5],
      ]);
      const csv = book.write('csv', language);
      spreadsheet[language] = {
        csv: readFileSync(csv, 'utf8').split('\r\n').slice(1, 3),
        read: summed(officeSheet(work, csv, locale, infilter), locale, 'B,C,D'),
        xlsx: book.write('xlsx', language),
      };
    }
    assert.deepEqual(spreadsheet.de.csv, ['Miete;12,5%;1234,50;-12,00 €', 'Essen;40,0%;980,00;20,25 €']);
    assert.deepEqual(spreadsheet.en.csv, ['Miete,12.5%,1234.50,-12.00', 'Essen,40.0%,980.00,20.25']);
    // LibreOffice reads every cell of both as a number (and shows them in its own style).
    assert.deepEqual(spreadsheet.de.read.slice(1), [
      ['Miete', '12,50 %', '1234,5', '-12'],
      ['Essen', '40,00 %', '980', '20,25'],
      ['Buch', '47,50 %', '12,3', '-0,5'],
      ['', '100,00 %', '2226,8', '7,75'],
    ]);
    assert.deepEqual(spreadsheet.en.read.slice(1), [
      ['Miete', '12.50%', '1234.5', '-12'],
      ['Essen', '40.00%', '980', '20.25'],
      ['Buch', '47.50%', '12.3', '-0.5'],
      ['', '100.00%', '2226.8', '7.75'],
    ]);
    // The XLSX keeps the formats: LibreOffice shows percentages and amounts in its language, and
    // sums them.
    assert.deepEqual(summed(spreadsheet.de.xlsx, 'de_DE.UTF-8', 'B,C,D').slice(1), [
      ['Miete', '12,5%', 'CHF 1.234,50', '-12,00 €'],
      ['Essen', '40,0%', 'CHF 980,00', '20,25 €'],
      ['Buch', '47,5%', 'CHF 12,30', '-0,50 €'],
      ['', '100,00 %', '2226,8', '7,75'],
    ]);
    assert.deepEqual(summed(spreadsheet.en.xlsx, 'en_US.UTF-8', 'B,C,D').slice(1), [
      ['Miete', '12.5%', 'CHF 1,234.50', '-12.00 €'],
      ['Essen', '40.0%', 'CHF 980.00', '20.25 €'],
      ['Buch', '47.5%', 'CHF 12.30', '-0.50 €'],
      ['', '100.00%', '2226.8', '7.75'],
    ]);
    await reloadPage(app, 'localStorage.removeItem("tavro.language")');
  });
});
