// How much of a chart description the readers keep; the assistant writes charts, so every
// count and text is clamped rather than refused.
export const CHART_LIMITS = {
  labels: 24,
  // A line stays readable with many points: each is drawn, only its labels are thinned.
  linePoints: 400,
  series: 6,
  items: 6,
  label: 60,
  title: 160,
  unit: 40,
  value: 40,
  note: 90,
} as const;
