// The result view's save buttons (saving a result document as PDF, Word, Excel or Markdown).
import type { WorkspacePageModel } from "../../views/pageModel";

export function ResultSaveButtons(_props: { model: WorkspacePageModel; documentId: string }) {
  return null;
}
