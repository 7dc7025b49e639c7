// Turns a checked drop into sources: files through the page's file intake, text, a browser
// page and links each as a text source. Links are added one by one; those added before a
// failure stay, and the failure says how many made it.
import { errorText } from "../../i18n/errorTexts";
import { localized } from "../../i18n/language";
import { utcCaptureTime } from "../../sources/browserCapture";
import type { ContextKind } from "../../context/contextItem";
import type { AddResult } from "../../sources/intake";
import { checkDropContext } from "./dropContext";
import { DROP_TEXTS as T } from "./texts";

export type DroppedSource = {
  kind: Extract<ContextKind, "text" | "browser" | "url">;
  name: string;
  text: string;
  scope: string;
  url?: string;
  capturedAt?: string;
};

export type DropSink = {
  files: (files: File[]) => Promise<AddResult>;
  source: (source: DroppedSource) => Promise<AddResult>;
};

function droppedTextName(text: string): string {
  const words = text
    .split(/\s+/)
    .filter((word) => word !== "")
    .slice(0, 5)
    .join(" ");
  const name = Array.from(words).slice(0, 60).join("");
  return name === "" ? localized(T.droppedText) : name;
}

function linkHost(link: string): string {
  return Array.from(new URL(link).hostname).slice(0, 240).join("");
}

export async function addDropContext(candidate: unknown, sink: DropSink): Promise<AddResult> {
  const context = checkDropContext(candidate);
  switch (context.kind) {
    case "files":
      return sink.files(context.files);
    case "text":
      return sink.source({
        kind: "text",
        name: droppedTextName(context.text),
        text: context.text,
        scope: localized(T.droppedTextScope),
      });
    case "browser": {
      const { capture } = context;
      const what = capture.scope === "selection" ? T.selectedText : T.pageContent;
      return sink.source({
        kind: "browser",
        name: capture.title,
        text: capture.text,
        url: capture.url,
        scope: `${localized(T.droppedBrowserScope)} · ${localized(what)}`,
        capturedAt: utcCaptureTime(capture.capturedAt),
      });
    }
    case "urls": {
      let added = 0;
      let duplicates = 0;
      const sourceIds: string[] = [];
      for (const link of context.urls) {
        try {
          const result = await sink.source({
            kind: "url",
            name: linkHost(link),
            text: link,
            url: link,
            scope: localized(T.linkScope),
          });
          added += result.added;
          duplicates += result.duplicates ?? 0;
          sourceIds.push(...(result.sourceIds ?? []));
        } catch (failure) {
          if (added === 0) throw failure;
          const message =
            failure === undefined || failure === null
              ? localized(T.anotherLinkFailed)
              : errorText(failure) || localized(T.anotherLinkFailed);
          throw new Error(
            `${added} ${localized(added === 1 ? T.linkAdded : T.linksAdded)}${localized(T.addedSuffix)}${message}`,
            { cause: failure },
          );
        }
      }
      const name =
        context.urls.length === 1
          ? linkHost(context.urls[0]!)
          : `${context.urls.length} ${localized(T.links)}`;
      return {
        name,
        kind: "url",
        added,
        ...(duplicates > 0 ? { duplicates } : {}),
        sourceIds,
      };
    }
  }
}
