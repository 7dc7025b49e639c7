// Small workspace records for tests.
import type { TavroDocument } from "../../documents";
import type { ContextItem } from "../../context/contextItem";
import type { ChatMessage, StoredSource } from "../types";

export function uuid(n: number): string {
  return `00000000-0000-4000-8000-${n.toString(16).padStart(12, "0")}`;
}

export function context(n: number, extra: Partial<ContextItem> = {}): ContextItem {
  return {
    id: uuid(n),
    kind: "text",
    name: `Quelle ${n}`,
    capturedAt: "2027-03-01T10:00:00Z",
    hash: `hash-${n}`,
    scope: "Eingefügter Text",
    text: `Text ${n}`,
    selected: true,
    operations: ["preview", "ask"],
    ...extra,
  };
}

export function source(
  n: number,
  storedAt = "2027-03-01T10:00:00Z",
  extra: Partial<StoredSource> = {},
): StoredSource {
  return { context: context(n), storedAt, warnings: [], ...extra };
}

export function document(n: number, updatedAt = "2027-03-01T10:00:00Z"): TavroDocument {
  return {
    id: uuid(10_000 + n),
    title: `Ergebnis ${n}`,
    blocks: [{ type: "paragraph", text: `Absatz ${n}` }],
    sourceRefs: [],
    createdAt: updatedAt,
    updatedAt,
  } as TavroDocument;
}

export function message(id: string, createdAt: string, conversationId?: string): ChatMessage {
  return {
    id,
    createdAt,
    role: "user",
    text: "Frage",
    ...(conversationId === undefined ? {} : { conversationId }),
  };
}
