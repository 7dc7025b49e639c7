// The one visual theme that the preview and every export writer draw with.

export const DOCUMENT_THEME = {
  colors: {
    ink: "#18181B",
    body: "#3F3F46",
    muted: "#71717A",
    faint: "#A1A1AA",
    line: "#E4E4E7",
    lineStrong: "#D4D4D8",
    panel: "#F4F4F5",
    grid: "#DDDDE2",
    axis: "#A1A1AA",
    surface: "#F4F4F5",
    card: "#FFFFFF",
    accent: "#1463FF",
    accentDark: "#0B4FD6",
    accentSoft: "#DCE7FF",
    accentLight: "#8FB3FF",
    header: "#18181B",
    zebra: "#FAFAFA",
  },
  series: ["#18181B", "#1463FF", "#A1A1AA", "#8FB3FF", "#52525B", "#D4D4D8"],
  radius: 8,
  hairline: 0.6,
  fonts: { family: "Inter", medium: "Inter Medium", semibold: "Inter SemiBold", sheet: "Aptos" },
} as const;

export type ThemeColor = keyof typeof DOCUMENT_THEME.colors;

/** The colour of series number `index` (0-based); the palette repeats after six. */
export function seriesColor(index: number): string {
  const palette = DOCUMENT_THEME.series;
  return palette[((index % palette.length) + palette.length) % palette.length]!;
}
