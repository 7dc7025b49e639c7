// Changes to the written package where Word needs more than the library writes: one run per
// field character (Word otherwise misreads the page fields), tabular lining numbers, and the
// embedded fonts switched on and attached the way Word looks them up.
import { strFromU8, strToU8, unzipSync, zipSync, type Zippable } from "fflate";
import type { ReadChart } from "../charts/read";
import { insertWordCharts } from "./charts";

const W14 = "http://schemas.microsoft.com/office/word/2010/wordml";
const RUN = /<w:r(\s[^>]*)?>([\s\S]*?)<\/w:r>/g;
const RUN_PROPERTIES = /^<w:rPr>[\s\S]*?<\/w:rPr>/;
const RUN_PART =
  /<w:fldChar\b[^>]*\/>|<w:fldChar\b[^>]*>[\s\S]*?<\/w:fldChar>|<w:instrText\b[^>]*>[^<]*<\/w:instrText>|<w:tab\/>|<w:t\b[^>]*>[^<]*<\/w:t>|<w:t\b[^>]*\/>/g;

/** Every run holding a field character beside other content, split into one run per part. */
export function splitFieldRuns(xml: string): string {
  return xml.replace(RUN, (whole, attributes: string | undefined, inner: string) => {
    if (!inner.includes("<w:fldChar")) return whole;
    const properties = RUN_PROPERTIES.exec(inner)?.[0] ?? "";
    const content = inner.slice(properties.length);
    const parts = content.match(RUN_PART) ?? [];
    if (parts.length < 2 || parts.join("") !== content) return whole;
    return parts.map((part) => `<w:r${attributes ?? ""}>${properties}${part}</w:r>`).join("");
  });
}

/** The numbers style gets lining, tabular figures of the Word 2010 extension. */
export function tabularNumbers(xml: string, styleId: string): string {
  const style = new RegExp(
    `(<w:style\\b[^>]*w:styleId="${styleId}"[^>]*>)([\\s\\S]*?)(</w:style>)`,
  );
  const forms = '<w14:numForm w14:val="lining"/><w14:numSpacing w14:val="tabular"/>';
  let patched = xml.replace(style, (_, open: string, inner: string, close: string) => {
    const withForms = inner.includes("<w:rPr>")
      ? inner.replace("</w:rPr>", `${forms}</w:rPr>`)
      : `${inner}<w:rPr>${forms}</w:rPr>`;
    return `${open}${withForms}${close}`;
  });
  if (patched !== xml && !/<w:styles\b[^>]*xmlns:w14=/.test(patched)) {
    patched = patched.replace(/<w:styles\b/, `<w:styles xmlns:w14="${W14}"`);
  }
  return patched;
}

export function embedFontsSetting(xml: string): string {
  if (xml.includes("<w:embedTrueTypeFonts")) return xml;
  if (xml.includes("<w:displayBackgroundShape/>")) {
    return xml.replace("<w:displayBackgroundShape/>", "$&<w:embedTrueTypeFonts/>");
  }
  return xml.replace(/<w:settings\b[^>]*>/, "$&<w:embedTrueTypeFonts/>");
}

const fontEntry = (name: string) => new RegExp(`<w:font w:name="${name}">([\\s\\S]*?)</w:font>`);

/**
 * The bold face, embedded under its own name because the library embeds only regular faces,
 * becomes the embedded bold of "Inter"; the Inter entries name Arial as their stand-in.
 */
export function attachFonts(xml: string): string {
  let patched = xml;
  const bold = fontEntry("Inter Bold Embedded").exec(patched);
  if (bold !== null) {
    patched = patched.replace(bold[0], "");
    const embedded = /<w:embedRegular\b[^>]*\/>/.exec(bold[1]!)?.[0];
    if (embedded !== undefined) {
      const asBold = embedded.replace("<w:embedRegular", "<w:embedBold");
      patched = patched.replace(fontEntry("Inter"), (entry) =>
        entry.includes("<w:embedRegular")
          ? entry.replace(/(<w:embedRegular\b[^>]*\/>)/, `$1${asBold}`)
          : entry.replace("</w:font>", `${asBold}</w:font>`),
      );
    }
  }
  for (const name of ["Inter", "Inter Medium"]) {
    patched = patched.replace(fontEntry(name), (entry) =>
      entry
        .replace(/<w:altName\b[^>]*\/>/, "")
        .replace(/^(<w:font w:name="[^"]*">)/, '$1<w:altName w:val="Arial"/>')
        .replace('<w:family w:val="auto"/>', '<w:family w:val="swiss"/>'),
    );
  }
  return patched;
}

const FIELD_PARTS = /^word\/(?:document|footer\d*|header\d*)\.xml$/;

/** The package with every patch applied, written again at compression level 6. */
export function patchDocx(
  bytes: Uint8Array,
  numbersStyle = "TavroNumbers",
  charts: readonly ReadChart[] = [],
): Uint8Array {
  const files = unzipSync(bytes);
  if (charts.length > 0) {
    const paths = ["word/document.xml", "word/_rels/document.xml.rels", "[Content_Types].xml"];
    const text = Object.fromEntries(paths.map((path) => [path, strFromU8(files[path]!)]));
    for (const [path, xml] of Object.entries(insertWordCharts(text, charts)))
      files[path] = strToU8(xml);
  }
  const edit = (path: string, change: (xml: string) => string) => {
    const file = files[path];
    if (file !== undefined) files[path] = strToU8(change(strFromU8(file)));
  };
  for (const path of Object.keys(files)) {
    if (FIELD_PARTS.test(path)) edit(path, splitFieldRuns);
  }
  edit("word/styles.xml", (xml) => tabularNumbers(xml, numbersStyle));
  if (files["word/settings.xml"] !== undefined && files["word/fontTable.xml"] !== undefined) {
    edit("word/settings.xml", embedFontsSetting);
    edit("word/fontTable.xml", attachFonts);
  }
  const zippable: Zippable = {};
  for (const [path, data] of Object.entries(files)) zippable[path] = [data, { level: 6 }];
  return zipSync(zippable);
}
