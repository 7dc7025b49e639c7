// HTML tags in Markdown text, turned into the inline subset or removed.
import { decodeCharacterReferences } from "./entities";
import { escapeInline } from "./escape";
import { NONE, nextWhere } from "./scan";
import { toSubscript, toSuperscript } from "./scripts";

type Tag = { start: number; end: number; name: string; closing: boolean; attributes: string };

const TAG = /^<(\/?)([A-Za-z][A-Za-z0-9]*)(?=[\s/>])([^>]*)>$/;
const HREF = /(?:^|\s)href\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s"'>]+))/i;

const REPLACEMENTS: Record<string, string> = {
  b: "**",
  strong: "**",
  i: "*",
  em: "*",
  cite: "*",
  dfn: "*",
  var: "*",
  code: "`",
  kbd: "`",
  tt: "`",
  samp: "`",
  br: "\n",
};

const REMOVED = new Set(
  (
    "u ins mark s del strike span font small big center p div section article header footer " +
    "abbr time label hr wbr"
  ).split(" "),
);

const SCRIPT_LIMIT = 40;

/**
 * The tags of a text. A tag runs from "<" to the next ">" with no "<" between, so every
 * character is looked at by one candidate only.
 */
function findTags(text: string): Tag[] {
  const nextOpen = nextWhere(text.length, (i) => text[i] === "<");
  const nextClose = nextWhere(text.length, (i) => text[i] === ">");
  const tags: Tag[] = [];
  let index = nextOpen[0]!;
  while (index !== NONE) {
    const end = nextClose[index + 1] ?? NONE;
    const following = nextOpen[index + 1] ?? NONE;
    if (end === NONE) break;
    if (following !== NONE && following < end) {
      index = following;
      continue;
    }
    const match = TAG.exec(text.slice(index, end + 1));
    if (match !== null) {
      tags.push({
        start: index,
        end: end + 1,
        closing: match[1] === "/",
        name: match[2]!.toLowerCase(),
        attributes: match[3] ?? "",
      });
    }
    index = nextOpen[end + 1] ?? NONE;
  }
  return tags;
}

function webHref(attributes: string): string | undefined | null {
  const match = HREF.exec(attributes);
  if (match === null) return undefined;
  const href = decodeCharacterReferences(match[1] ?? match[2] ?? match[3] ?? "").trim();
  return /^https?:\/\/[^\s<>]+$/i.test(href) ? href : null;
}

/** HTML in one stretch of Markdown text rewritten as inline Markdown. */
export function convertHtml(text: string): string {
  if (!text.includes("<")) return text;
  const tags = findTags(text);
  // Each anchor with an href pairs with the next closing anchor tag.
  const nextClosingAnchor = new Int32Array(tags.length + 1).fill(NONE);
  for (let k = tags.length - 1; k >= 0; k -= 1) {
    const tag = tags[k]!;
    nextClosingAnchor[k] = tag.name === "a" && tag.closing ? k : nextClosingAnchor[k + 1]!;
  }
  const anchorEnds = new Map<number, string | null>();
  let result = "";
  let position = 0;
  for (let k = 0; k < tags.length; k += 1) {
    const tag = tags[k]!;
    result += text.slice(position, tag.start);
    position = tag.end;
    const original = text.slice(tag.start, tag.end);
    if (anchorEnds.has(k)) {
      const href = anchorEnds.get(k);
      result += href === null || href === undefined ? "" : `](${href})`;
      continue;
    }
    if ((tag.name === "sub" || tag.name === "sup") && !tag.closing) {
      const closer = tags[k + 1];
      const content = closer === undefined ? "" : text.slice(tag.end, closer.start);
      if (closer?.name === tag.name && closer.closing && content.length <= SCRIPT_LIMIT) {
        const converted = tag.name === "sub" ? toSubscript(content) : toSuperscript(content);
        result += converted === undefined ? content : escapeInline(converted);
        position = closer.end;
        k += 1;
        continue;
      }
      result += original;
      continue;
    }
    if (tag.name === "a" && !tag.closing) {
      const href = webHref(tag.attributes);
      const closer = nextClosingAnchor[k + 1]!;
      if (href !== undefined && closer !== NONE && !anchorEnds.has(closer)) {
        anchorEnds.set(closer, href);
        if (href !== null) result += "[";
        continue;
      }
      result += original;
      continue;
    }
    if (tag.name === "q") {
      result += tag.closing ? "“" : "„";
      continue;
    }
    const replacement = REPLACEMENTS[tag.name];
    if (replacement !== undefined) result += replacement;
    else if (!REMOVED.has(tag.name)) result += original;
  }
  return result + text.slice(position);
}
