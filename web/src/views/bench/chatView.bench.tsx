// First render of a 60-message conversation in the chat view (answers read as Markdown and
// shown as documents, with citation buttons), beside React rendering the same 60 texts as
// plain paragraphs. Run with: npx vitest bench --run src/views/bench
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { bench, describe } from "vitest";
import { setLanguage } from "../../i18n/language";
import { source, uuid } from "../../workspace/testing/fixtures";
import type { ChatMessage } from "../../workspace/types";
import { ChatView } from "../chat/ChatView";
import { loadedModel } from "../testing/pageHarness";

const ANSWER = [
  "Bei der **Zellatmung** wird Glucose schrittweise abgebaut [S1]. Die Energie steckt danach",
  "im *ATP*, das die Zelle für fast alles braucht [S1, S2].",
  "",
  "- Glykolyse im Zytoplasma",
  "- Citratzyklus in der Matrix der Mitochondrien",
  "- Atmungskette an der inneren Membran [S2–3]",
  "",
  "Merke: ohne Sauerstoff bleibt es bei der Glykolyse.",
].join("\n");

setLanguage("de");
const { model } = await loadedModel((state, page) => {
  const messages: ChatMessage[] = Array.from({ length: 60 }, (_, index) => ({
    id: `m${index}`,
    createdAt: "2027-03-01T10:00:00Z",
    conversationId: page.page.conversationId,
    role: index % 2 === 0 ? "user" : "assistant",
    text: index % 2 === 0 ? `Frage ${index}: Wie funktioniert die Zellatmung?` : ANSWER,
    ...(index % 2 === 0
      ? {}
      : {
          citations: [
            { contextId: uuid(1), quote: "Text 1", label: "S1 · Quelle 1", page: 2 },
            { contextId: uuid(1), quote: "Text 1", label: "S2 · Quelle 1" },
          ],
        }),
  }));
  return { ...state, sources: [source(1)], messages };
});
const texts = model.workspace.messages.map((message) => message.text);

function renderOnce(element: React.ReactElement): void {
  const container = document.createElement("div");
  document.body.append(container);
  const root = createRoot(container);
  flushSync(() => root.render(element));
  root.unmount();
  container.remove();
}

function PlainParagraphs() {
  return (
    <div>
      {texts.map((text, index) => (
        <p key={index}>{text}</p>
      ))}
    </div>
  );
}

describe("a 60-message conversation, first render", () => {
  bench("chat view", () => renderOnce(<ChatView model={model} />), { time: 2_000 });
  bench("plain React paragraphs (floor)", () => renderOnce(<PlainParagraphs />), { time: 2_000 });
});
