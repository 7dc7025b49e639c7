// The Word file's measures and colours. Font sizes are in half-points, distances and indents in
// twentieths of a point, border sizes in eighths of a point, as the format counts them.
import { DOCUMENT_THEME } from "../theme/theme";

export const PAGE = { width: 11_906, height: 16_838, margin: 1_134 } as const;
export const CONTENT_WIDTH = PAGE.width - 2 * PAGE.margin;

const hex = (color: string) => color.replace("#", "").toUpperCase();
const { colors } = DOCUMENT_THEME;

export const WORD_COLORS = {
  ink: hex(colors.ink),
  body: hex(colors.body),
  muted: hex(colors.muted),
  line: hex(colors.line),
  lineStrong: hex(colors.lineStrong),
  axis: hex(colors.axis),
  panel: hex(colors.panel),
  accent: hex(colors.accent),
  white: "FFFFFF",
} as const;

export const wordColor = hex;

export const FONTS = { regular: "Inter", medium: "Inter Medium", code: "Consolas" } as const;

export const MIME_DOCX = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

export const NUMBERS_STYLE = "TavroNumbers";
export const BULLETS = "tavro-bullets";

/** A number shown in two digits, as section kickers, cards and sources show it. */
export const twoDigits = (value: number) => String(value).padStart(2, "0");
