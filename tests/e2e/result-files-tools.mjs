// What the result-file tests share: the tables students write, and how the files are read back by
// programs no one here wrote (LibreOffice, pdftotext, Python's Markdown reader).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';

import { reloadPage, skipIntroductionIfShown, waitFor } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';

// One LibreOffice profile for every read-back of a test file: a new profile makes LibreOffice's
// first start several seconds longer, once per profile.
let profile;
function officeProfile() {
  if (profile === undefined) {
    profile = mkdtempSync(join(tmpdir(), 'tavro-office-'));
    process.on('exit', () => rmSync(profile, { recursive: true, force: true }));
  }
  return profile;
}

export const FIXTURES = join(import.meta.dirname, '..', '..', 'web', 'src', 'documents', 'testing', 'fixtures');
export const FIXTURE = join(FIXTURES, 'lernzettel.docx');
export const OPEN_DIALOG = '(Kontext für Tavro auswählen|Choose context for Tavro)';
export const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
/**
 * The program a result-file test file works in, started once with an empty workspace, and a
 * folder of its own for the files it saves; both go when the file's tests are done. Call it
 * inside the file's describe: it adds that describe's first before and last after hooks.
 */
export function resultFilesSession() {
  const session = {
    app: undefined,
    folder: undefined,
    // The interface language the page runs in: a CSV is written for the student's spreadsheet
    // program, in that language.
    async useInterface(language) {
      const { app } = session;
      if ((await app.execute('return document.documentElement.lang;')) === language) return;
      await reloadPage(app, 'localStorage.setItem("tavro.language", arguments[0])', [language]);
      assert.equal(await app.execute('return document.documentElement.lang;'), language);
    },
  };
  before(async () => {
    // Earlier test files share this HOME and may have stored a draft of their own.
    rmSync(join(DATA, 'workspace.enc'), { force: true });
    session.folder = realpathSync(mkdtempSync(join(tmpdir(), 'tavro-results-')));
    session.app = await DesktopSession.start();
    await session.app.pages();
    await session.app.useWindow('workspace');
    await skipIntroductionIfShown(session.app);
  });
  after(async () => {
    await session.app?.end();
    if (session.folder) rmSync(session.folder, { recursive: true, force: true });
  });
  return session;
}

export const SAVE_WORD = '.result-save button[data-format="docx"].button-primary';

// Clicks the enabled button with one of the labels (German or English).
export function clickButton(app, labels) {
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
export const SOURCE = {
  contextId: '0d7c2c3e-7a60-4a1d-9a3f-4b3c2b1a0f01',
  hash: 'h1',
  label: 'Statistisches Jahrbuch',
  quote: 'Der Umsatz betrug 83.200 Euro.',
};
export const GERMAN = {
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
export const ENGLISH = {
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
export const running = (count, cells) =>
  Array.from({ length: count }, (_, index) => [String(index + 1), ...(cells[index] ?? cells[0].map(() => ''))]);
export const chart = (labels, name, values) => ({
  type: 'code',
  language: 'chart',
  text: JSON.stringify({ type: 'bar', labels, series: [{ name, values }] }),
});
export const GERMAN_SIGNS = {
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
export const ENGLISH_SIGNS = {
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
export const chartOf = (title, name, values, type = 'bar') => ({
  type: 'code',
  language: 'chart',
  text: JSON.stringify({ type, title, labels: ['Umsatz', 'Kosten', 'Gewinn'], series: [{ name, values }] }),
});
export const column = (rows, index) => rows.map((row) => row[index]);
export const GERMAN_CHART_ROWS = [
  ['Umsatz', '12.000', '(0,23)', '12.345', '50 %', '$1,234.50', '1,234'],
  ['Kosten', '(8.500)', '(0,11)', '8.200', '25 %', '-$3', '0,5'],
  ['Gewinn', '3.500', '(0,05)', '15.000', '12,5 %', '$0.99', '2,75'],
];
export const GERMAN_CHARTS = {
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
export const ENGLISH_CHART_ROWS = [
  ['Umsatz', '12,000', '(0.23)', '12,345', '50%', '1.234,50 €', '1.5'],
  ['Kosten', '(8,500)', '(0.11)', '8,200', '25%', '($45.00)', '0.5'],
  ['Gewinn', '3,500', '(0.05)', '15,000', '12.5%', '¥500', '2.75'],
];
export const ENGLISH_CHARTS = {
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
export const ACCOUNT_ROWS = {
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
export const ACCOUNT_UNITS = {
  de: [['Gewicht', ['12 kg', '12,5 kg', '13 kg']], ['Temperatur', ['\u22123 °C', '37,5°', '\u20131,5 °C']], ['Weiteres', ['12 km/h', '3,5 h', '25‰']]],
  en: [['Weight', ['12 kg', '12.5 kg', '13 kg']], ['Temperature', ['\u22123 °C', '37.5°', '\u20131.5 °C']], ['Other', ['12 km/h', '3.5 h', '25‰']]],
};
export function accountsResult(language) {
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
export const PYTHON = '/usr/bin/python3';
export const hasTools =
  existsSync(PYTHON) &&
  ['soffice', 'pdftotext'].every((tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0);

export function run(command, args, options = {}) {
  const result = spawnSync(command, args, { encoding: 'utf8', timeout: 170_000, ...options });
  assert.equal(result.status, 0, `${command}: ${result.stderr}`);
  return result.stdout;
}

// Adds a row of =SUM formulas under the data of the first sheet (row `row`, over rows 2 to
// row - 1) without stored results, so that LibreOffice computes them on loading.
export const ADD_SUMS = `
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
export function sheetTypes(xlsx) {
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
export const SHEET_FORMATS = `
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
export const SPREADSHEET_SOURCE = `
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
export function officeRows(folder, file, locale, infilter) {
  const language = locale.startsWith('de') ? 1031 : 1033;
  const out = join(folder, `shown-${Date.now()}`);
  mkdirSync(out);
  run(
    'soffice',
    [
      `-env:UserInstallation=file://${officeProfile()}`,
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
export const CHART_CACHES = `
import json, re, sys, zipfile
book = zipfile.ZipFile(sys.argv[1])
parts = sorted((n for n in book.namelist() if re.fullmatch(sys.argv[2] + r"/chart\\d+\\.xml", n)), key=lambda n: int(re.search(r"(\\d+)\\.xml", n).group(1)))
print(json.dumps([[float(v) for cache in re.findall(r"<c:numCache>.*?</c:numCache>", book.read(n).decode(), re.S) for v in re.findall(r"<c:v>(-?[\\d.eE+-]+)</c:v>", cache)] for n in parts]))
`;

// The numbers of the first sheet's cells, by column letter, rows 2 and below.
export const SHEET_NUMBERS = `
import json, re, sys, zipfile
sheet = zipfile.ZipFile(sys.argv[1]).read("xl/worksheets/sheet1.xml").decode()
columns = {}
for ref, attributes, value in re.findall(r'<c r="([A-Z]+)(?:[2-9]|\\d\\d+)"([^>]*)>(?:<f>.*?</f>)?<v>([^<]*)</v>', sheet):
    if 't="' not in attributes: columns.setdefault(ref, []).append(float(value))
print(json.dumps(columns))
`;

/** A chart's value as the PDF prints it: the chart's decimals (at most 2), in the language. */
export function chartTexts(values, language, percent) {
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
export function officeSheet(folder, file, locale, infilter) {
  const out = join(folder, `read-${Date.now()}`);
  mkdirSync(out);
  run(
    'soffice',
    [
      `-env:UserInstallation=file://${officeProfile()}`,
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

export function isOurWordFile(path) {
  const bytes = readFileSync(path);
  const zip = bytes.subarray(0, 2).toString('latin1') === 'PK';
  return zip && bytes.includes(Buffer.from('word/document.xml'));
}

