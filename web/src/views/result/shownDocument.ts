// Which document the result and editor views show; apart from the asking operations, so that the
// editor does not bring the revision code with it.
import type { TavroDocument } from "../../documents";
import type { WorkspacePageModel } from "../pageModel";

/** The opened document when it exists, else the run's result document. */
export function shownDocument(model: WorkspacePageModel): TavroDocument | undefined {
  const { documents } = model.workspace;
  const opened = model.page.openDocumentId;
  const byId = (id: string | undefined) =>
    id === undefined ? undefined : documents.find((document) => document.id === id);
  return byId(opened) ?? byId(model.ask.run?.documentId);
}
