// The warnings above a result: the run's own, and each chart the files will leave out, so the
// preview (which draws no unreadable chart) never hides one without a word.
import type { TavroDocument } from "../../documents";
import { chartWarnings } from "../../documents/charts/warnings";
import { documentLocale } from "../../documents/model/locale";

export function shownWarnings(runWarnings: readonly string[], document: TavroDocument): string[] {
  const charts = chartWarnings(document.blocks, documentLocale(document));
  return [...new Set([...runWarnings, ...charts])];
}
