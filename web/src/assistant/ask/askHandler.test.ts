import { afterEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../i18n/language";
import type { AvatarState } from "../../sources/avatar";
import type { SourceEngine } from "../../sources/engine";
import { SourceIntake } from "../../sources/intake";
import { WorkspaceSession } from "../../workspace/session";
import { parseStoredWorkspace } from "../../workspace/parse";
import { FakeDraftFile, nodeSha256 } from "../../workspace/testing/fakeDraftStore";
import { context } from "../../workspace/testing/fixtures";
import type { StoredSource } from "../../workspace/types";
import { runAssistantTask } from "../agent/assistantTask";
import type { AgentTransport, TransportReply } from "../agent/messages";
import type { AiStatusView } from "../agent/providers";
import { AskHandler, type AskHost } from "./askHandler";
import { stubResultExporter, type ResultExporter } from "./exporter";

setLanguage("de");

const NOTES = "Die Mitochondrien sind das Kraftwerk der Zelle. Sie erzeugen ATP.";

function textSource(n: number, extra: Partial<StoredSource> = {}): StoredSource {
  return {
    context: context(n, { name: "notizen.txt", text: NOTES, hash: `h${n}` }),
    storedAt: "2027-03-01T10:00:00Z",
    warnings: [],
    ...extra,
  };
}

function status(id: string, local: boolean): AiStatusView {
  return {
    providers: [{ id, label: id === "ollama" ? "Ollama" : "OpenAI", configured: true, local }],
  };
}

function transportOf(text: string): AgentTransport {
  return async (_request, onText) => {
    onText(text);
    return { text, toolCalls: [] } satisfies TransportReply;
  };
}

type Setup = {
  sources?: StoredSource[];
  provider?: { id: string; local: boolean };
  online?: boolean;
  answer?: string;
  /** The model's turns, in place of one answer. */
  transport?: AgentTransport;
  engine?: Partial<SourceEngine>;
  exporter?: Partial<ResultExporter>;
  pending?: () => number;
  generation?: () => number;
  /** The page's own source intake on the handler's session, in place of a stand-in. */
  intake?: (session: WorkspaceSession) => AskHost["intake"];
  runCloud?: AskHost["runCloud"];
};

async function setup(options: Setup = {}) {
  const file = new FakeDraftFile();
  const session = new WorkspaceSession({
    store: file.storeFor("workspace"),
    windowLabel: "workspace",
    hash: nodeSha256,
  });
  await session.load();
  const provider = options.provider ?? { id: "ollama", local: true };
  session.update((state) => ({
    ...state,
    sources: options.sources ?? [textSource(1)],
    settings: { ...state.settings, aiProvider: provider.id, aiModel: "m" },
  }));
  const avatar: AvatarState[] = [];
  const hints: string[] = [];
  let ask = "";
  const runAgent = vi.fn((run: Parameters<typeof runAssistantTask>[0]) =>
    runAssistantTask({
      ...run,
      transport: options.transport ?? transportOf(options.answer ?? "Das ist die Antwort."),
    }),
  );
  const readAiStatus = vi.fn(async () => status(provider.id, provider.local));
  const host: AskHost = {
    session,
    intake: options.intake?.(session) ?? {
      get pending() {
        return options.pending?.() ?? 0;
      },
      get currentGeneration() {
        return options.generation?.() ?? 0;
      },
      refusals: 0,
    },
    engine: {
      importFile: async () => {
        throw new Error("unused");
      },
      preparePicture: async (bytes) => bytes,
      recognizeSourceText: async (sources) => [...sources],
      mergePdfs: async () => ({
        name: "Zusammengefügt.pdf",
        bytes: new Uint8Array([1]),
        mime: "application/pdf",
      }),
      ...options.engine,
    },
    exporter: { ...stubResultExporter, ...options.exporter },
    native: true,
    readAiStatus,
    online: () => options.online ?? true,
    conversationId: () => "c1",
    runAgent,
    ...(options.runCloud === undefined
      ? {}
      : { runCloud: options.runCloud, cloudToken: () => "access-token" }),
    setAvatar: (state) => avatar.push(state),
    setView: () => {},
    setHint: (text) => hints.push(text),
    focusAsk: () => {},
    askText: () => ask,
    setAskText: (text) => {
      ask = text;
    },
  };
  return {
    handler: new AskHandler(host),
    file,
    session,
    avatar,
    hints,
    runAgent,
    readAiStatus,
    askText: () => ask,
    typeAsk: (text: string) => {
      ask = text;
    },
  };
}

afterEach(() => {
  vi.useRealTimers();
});

describe("AskHandler", () => {
  it("answers offline through a local provider", async () => {
    const t = await setup({ online: false });
    await t.handler.ask("Was sind Mitochondrien?");
    expect(t.handler.run).toMatchObject({
      status: "done",
      mode: "chat",
      text: "Das ist die Antwort.",
    });
    const [question, answer] = t.session.state.messages;
    expect(question).toMatchObject({
      role: "user",
      text: "Was sind Mitochondrien?",
      conversationId: "c1",
    });
    expect(answer?.text).toBe("Das ist die Antwort.");
    expect(answer?.status).toBe("Agent · Ollama · 1 Runde");
    expect(t.avatar.at(-1)).toBe("success");
  });

  it("refuses remote AI work offline and puts the prompt back", async () => {
    const t = await setup({ online: false, provider: { id: "openai", local: false } });
    await t.handler.ask("Fasse das zusammen");
    expect(t.handler.run?.status).toBe("failed");
    expect(t.handler.run?.error).toMatch(/^Du bist offline\./);
    expect(t.runAgent).not.toHaveBeenCalled();
    expect(t.askText()).toBe("Fasse das zusammen");
    expect(t.avatar.at(-1)).toBe("error");
  });

  it.each([
    { typed: undefined, left: "" },
    { typed: "Was ist Diffusion?", left: "Was ist Diffusion?" },
    { typed: "Fasse das zusammen!", left: "Fasse das zusammen!" },
  ])(
    "lets go of a put-back prompt once asking it again succeeds (typed meanwhile: $typed)",
    async ({ typed, left }) => {
      const options: Setup = { online: false, provider: { id: "openai", local: false } };
      const t = await setup(options);
      await t.handler.ask("Fasse das zusammen");
      expect(t.askText()).toBe("Fasse das zusammen");
      if (typed !== undefined) t.typeAsk(typed);
      options.online = true;
      await t.handler.ask("Fasse das zusammen");
      expect(t.handler.run?.status).toBe("done");
      expect(t.askText()).toBe(left);
    },
  );

  it("puts a question that failed before the conversation ahead of what was typed since", async () => {
    const t = await setup({ online: false, provider: { id: "openai", local: false } });
    const asking = t.handler.ask("Frage");
    t.typeAsk("Nächste");
    await asking;
    expect(t.handler.run?.status).toBe("failed");
    expect(t.askText()).toBe("Frage\n\nNächste");
    // One in the conversation stays there; the field keeps only what was typed.
    const answered = await setup({ answer: "" });
    const second = answered.handler.ask("Zweite Frage");
    answered.typeAsk("Nächste");
    await second;
    expect(answered.handler.run?.status).toBe("failed");
    expect(answered.session.state.messages.map((message) => message.text)).toContain(
      "Zweite Frage",
    );
    expect(answered.askText()).toBe("Nächste");
  });

  it("keeps a put-back prompt while asking it again fails too", async () => {
    const t = await setup({ online: false, provider: { id: "openai", local: false } });
    await t.handler.ask("Fasse das zusammen");
    await t.handler.ask("Fasse das zusammen");
    expect(t.handler.run?.status).toBe("failed");
    expect(t.askText()).toBe("Fasse das zusammen");
  });

  it("keeps an answer the connection cut and marks it incomplete", async () => {
    const t = await setup();
    t.runAgent.mockImplementationOnce(async () => ({
      mode: "chat",
      reply: "Osmose ist",
      format: "pdf",
      turns: 3,
      toolCalls: 0,
      tools: [],
      incomplete: true,
    }));
    await t.handler.ask("Was ist Osmose?");
    expect(t.handler.run).toMatchObject({ status: "done", incomplete: true, text: "Osmose ist" });
    expect(t.handler.run?.warnings).toEqual([
      "Die Antwort ist unvollständig: Die Verbindung zur KI ist mehrmals abgebrochen.",
    ]);
    expect(t.session.state.messages.at(-1)?.text).toBe("Osmose ist");
  });

  // Every step list a run shows on its way, joined: a file is named only when one is made.
  it.each([
    {
      what: "a chat answer",
      prompt: "Was ist Osmose?",
      answer: "Osmose ist Diffusion durch eine Membran.",
      shown: ["read", "think", "work"],
      file: undefined,
    },
    {
      what: "a question no AI is set up for",
      prompt: "Was ist Osmose?",
      noAi: true,
      shown: ["read", "think", "work"],
      file: undefined,
    },
    {
      what: "an answer that turns into a document",
      prompt: "Schreib mir eine Zusammenfassung als PDF",
      answer: "# Zellbiologie\n\nMitochondrien erzeugen ATP.",
      shown: ["read", "think", "work", "file"],
      file: "PDF-Datei fertigstellen",
    },
    {
      what: "a conversion",
      prompt: "Mach daraus ein Word-Dokument",
      shown: ["read", "work", "file"],
      file: "Word-Datei fertigstellen",
    },
  ])("names a file step only when the run makes one: $what", async (row) => {
    const exportDocument = async () => ({
      name: "zellen.pdf",
      bytes: new Uint8Array([37, 80, 68, 70]),
      mime: "application/pdf",
    });
    const t = await setup({
      exporter: { exportDocument },
      ...(row.answer === undefined ? {} : { answer: row.answer }),
    });
    if (row.noAi === true) t.readAiStatus.mockResolvedValueOnce({ providers: [] });
    const seen = new Set<string>();
    t.handler.subscribe(() => t.handler.run?.steps.forEach((step) => seen.add(step.id)));
    await t.handler.ask(row.prompt);
    expect([...seen]).toEqual(row.shown);
    const run = t.handler.run!;
    expect(run.status).toBe(row.noAi === true ? "failed" : "done");
    expect(run.steps.find((step) => step.id === "file")?.label).toBe(row.file);
  });

  it("converts a text source to PDF without any AI, also offline", async () => {
    const exportDocument = vi.fn(async () => ({
      name: "notizen.pdf",
      bytes: new Uint8Array([37, 80, 68, 70]),
      mime: "application/pdf",
    }));
    const t = await setup({ online: false, exporter: { exportDocument } });
    await t.handler.ask("Mach daraus ein PDF");
    expect(t.runAgent).not.toHaveBeenCalled();
    expect(t.readAiStatus).not.toHaveBeenCalled();
    expect(exportDocument).toHaveBeenCalledWith(expect.anything(), "pdf", expect.anything());
    const run = t.handler.run!;
    expect(run).toMatchObject({ status: "done", mode: "document" });
    expect(run.steps.map((step) => [step.id, step.state])).toEqual([
      ["read", "done"],
      ["work", "done"],
      ["file", "done"],
    ]);
    const state = t.session.state;
    expect(state.documents).toHaveLength(1);
    expect(state.resultIds).toEqual([run.documentId]);
    expect(state.activeDoc).toBe(run.documentId);
    expect(state.sources[0]?.context.selected).toBe(false);
  });

  it("converts only the material the request names, titled after it, without any AI", async () => {
    const exportDocument = vi.fn(async (document: { title: string }) => ({
      name: `${document.title}.pdf`,
      bytes: new Uint8Array([37, 80, 68, 70]),
      mime: "application/pdf",
    }));
    const named = (n: number, name: string, text: string) =>
      textSource(n, { context: context(n, { name, text, hash: `h${n}` }) });
    const t = await setup({
      online: false,
      sources: [
        named(1, "notes.docx", "Erste Datei."),
        named(2, "seen.docx", "Zweite Datei."),
        named(3, "meine-gliederung.md", "Dritte Datei."),
      ],
      exporter: { exportDocument },
    });
    await t.handler.ask("Konvertiere seen.docx in PDF");
    expect(t.runAgent).not.toHaveBeenCalled();
    const run = t.handler.run!;
    expect(run).toMatchObject({ status: "done", format: "pdf", sourceIds: [context(2).id] });
    expect(run.steps[0]).toEqual({
      id: "read",
      label: "\u2068seen.docx\u2069 gelesen",
      state: "done",
    });
    const document = t.session.state.documents.find((entry) => entry.id === run.documentId)!;
    expect(document.title).toBe("seen");
    expect(JSON.stringify(document.blocks)).toContain("Zweite Datei.");
    expect(JSON.stringify(document.blocks)).not.toMatch(/Erste|Dritte/);
    expect(run.file?.name).toBe("seen.pdf");
    // The materials not converted stay chosen for the next request.
    expect(t.session.state.sources.map((source) => source.context.selected)).toEqual([
      true,
      false,
      true,
    ]);
  });

  it.each([
    ["de", "Erstelle eine Übersicht der Termine als Excel-Tabelle", "xlsx"],
    ["en", "Make an overview of the dates as an Excel spreadsheet", "xlsx"],
    ["de", "Schreib die Zusammenfassung als Markdown", "md"],
  ] as const)(
    "keeps the format the student named when the model creates another (%s: %s)",
    async (language, prompt, format) => {
      setLanguage(language);
      let turn = 0;
      const transport: AgentTransport = async (_request, onText) => {
        turn += 1;
        if (turn === 1)
          return {
            text: "",
            toolCalls: [
              {
                id: "call-1",
                type: "function",
                function: { name: "create_document", arguments: '{"format":"docx"}' },
              },
            ],
          } satisfies TransportReply;
        const text = "# Termine\n\n| Tag | Thema |\n| --- | --- |\n| Mo | Zellen |";
        onText(text);
        return { text, toolCalls: [] } satisfies TransportReply;
      };
      const exportTable = vi.fn(async () => ({
        name: "Termine.xlsx",
        bytes: new Uint8Array([80, 75]),
        mime: "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
      }));
      const t = await setup({ transport, exporter: { exportTable } });
      try {
        await t.handler.ask(prompt);
      } finally {
        setLanguage("de");
      }
      const run = t.handler.run!;
      expect(run).toMatchObject({ format, mode: "document" });
      if (format === "xlsx") {
        expect(run.status).toBe("done");
        expect(exportTable).toHaveBeenCalledWith(expect.anything(), "xlsx", 0, expect.anything());
      } else {
        expect(run.file?.name).toBe("Termine.md");
      }
    },
  );

  it.each([
    [
      "de",
      "Mach mir eine Präsentation daraus",
      "Präsentationen kann Tavro nicht erstellen – Tavro hat den Inhalt als Markdown-Dokument vorbereitet.",
    ],
    [
      "en",
      "Turn this into slides",
      "Tavro can't make slides – it prepared the content as a Markdown document.",
    ],
  ] as const)(
    "says a presentation asked for came as a document (%s)",
    async (language, prompt, notice) => {
      setLanguage(language);
      const t = await setup({ answer: "# Zellen\n\nMitochondrien erzeugen ATP." });
      try {
        // The stand-in exporter writes Markdown only.
        await t.handler.ask(prompt, { format: "md" });
      } finally {
        setLanguage("de");
      }
      const run = t.handler.run!;
      expect(run).toMatchObject({ status: "done", format: "md" });
      expect(run.warnings).toEqual([notice]);
    },
  );

  it("keeps the finished document when its file cannot be written", async () => {
    const t = await setup({ answer: "# Zellbiologie\n\nMitochondrien erzeugen ATP." });
    await t.handler.ask("Schreib mir eine Zusammenfassung als Word-Dokument");
    const run = t.handler.run!;
    expect(run.status).toBe("failed");
    expect(run.mode).toBe("document");
    expect(t.session.state.documents.map((document) => document.title)).toEqual(["Zellbiologie"]);
  });

  it("ends an answer that begins with a heading as a document with a file", async () => {
    const t = await setup({ answer: "# Zellbiologie\n\nMitochondrien erzeugen ATP." });
    await t.handler.ask("Schreib mir eine Zusammenfassung", { format: "md" });
    const run = t.handler.run!;
    expect(run).toMatchObject({ status: "done", mode: "document", format: "md" });
    expect(run.file?.name).toBe("Zellbiologie.md");
    const answer = t.session.state.messages.at(-1);
    expect(answer?.documentId).toBe(run.documentId);
  });

  it("waits for an import still running, then uses it", async () => {
    vi.useFakeTimers();
    let pending = 1;
    const t = await setup({ pending: () => pending });
    const heard = vi.fn();
    t.handler.subscribe(heard);
    const asking = t.handler.ask("Was sind Mitochondrien?");
    expect(t.handler.waiting).toBe(true);
    expect(heard).toHaveBeenCalled();
    // A second request meanwhile is not merged into the first, nor sent after it.
    await t.handler.ask("Und Chloroplasten?");
    await vi.advanceTimersByTimeAsync(400);
    expect(t.runAgent).not.toHaveBeenCalled();
    expect(t.hints).toEqual(["Einen Moment – ich lese die Datei noch fertig ein …"]);
    pending = 0;
    await vi.advanceTimersByTimeAsync(100);
    await asking;
    expect(t.handler.waiting).toBe(false);
    expect(t.handler.run).toMatchObject({ status: "done", prompt: "Was sind Mitochondrien?" });
    expect(t.runAgent).toHaveBeenCalledTimes(1);
  });

  it("stores a question that waits for a file at once, with the file, until it is in the conversation", async () => {
    vi.useFakeTimers();
    let pending = 1;
    const t = await setup({ pending: () => pending });
    t.session.update((state) => ({ ...state, readingFiles: { a1: ["foto.jpg"] } }));
    const asking = t.handler.ask("Was zeigt das Foto?");
    // Written at once, though the reading keeps changing the workspace.
    t.session.update((state) => ({ ...state, draftPrompt: "x" }));
    await vi.advanceTimersByTimeAsync(10);
    const stored = parseStoredWorkspace(t.file.text!);
    expect(Object.values(stored.heldQuestions ?? {})).toEqual([
      { text: "Was zeigt das Foto?", sentAt: expect.any(String), waitsFor: ["foto.jpg"] },
    ]);
    pending = 0;
    await vi.advanceTimersByTimeAsync(100);
    await asking;
    // Answered: it is in the conversation once, and no longer held apart.
    expect(t.session.state.heldQuestions).toBeUndefined();
    const questions = t.session.state.messages.filter((message) => message.role === "user");
    expect(questions.map((message) => message.text)).toEqual(["Was zeigt das Foto?"]);
  });

  it("lets go of a held question however the request ends in this page", async () => {
    vi.useFakeTimers();
    // The reading is reset (the question goes, as before), or takes too long (back in the field).
    let generation = 0;
    const reset = await setup({ pending: () => 1, generation: () => generation });
    const resetAsk = reset.handler.ask("Frage");
    await vi.advanceTimersByTimeAsync(100);
    expect(reset.session.state.heldQuestions).toBeDefined();
    generation += 1;
    await vi.advanceTimersByTimeAsync(100);
    await resetAsk;
    expect(reset.session.state.heldQuestions).toBeUndefined();
    // It was written while it waited, so its going is written at once too: an end right after
    // must not give back a question this page already let go of.
    await vi.advanceTimersByTimeAsync(10);
    expect(parseStoredWorkspace(reset.file.text!).heldQuestions).toBeUndefined();

    const slow = await setup({ pending: () => 1 });
    const slowAsk = slow.handler.ask("Frage");
    await vi.advanceTimersByTimeAsync(120_100);
    await slowAsk;
    expect(slow.askText()).toBe("Frage");
    expect(slow.session.state.heldQuestions).toBeUndefined();
    await vi.advanceTimersByTimeAsync(10);
    expect(parseStoredWorkspace(slow.file.text!).heldQuestions).toBeUndefined();

    // A run that fails before its question is in the conversation puts it back in the field.
    const offline = await setup({ online: false, provider: { id: "openai", local: false } });
    await offline.handler.ask("Frage");
    expect(offline.handler.run?.status).toBe("failed");
    expect(offline.askText()).toBe("Frage");
    expect(offline.session.state.heldQuestions).toBeUndefined();
  });

  it("keeps a question back that waited for a file the reading then refused", async () => {
    const errors: string[] = [];
    let refuse: (reason: Error) => void = () => {};
    let started: () => void = () => {};
    const importing = new Promise<void>((resolve) => (started = resolve));
    let intake: SourceIntake | undefined;
    const t = await setup({
      intake: (session) =>
        (intake = new SourceIntake({
          session,
          role: "workspace",
          engine: {
            importFile: () =>
              new Promise((_resolve, reject) => {
                refuse = reject;
                started();
              }),
            preparePicture: async (bytes) => bytes,
            recognizeSourceText: async (sources) => [...sources],
            mergePdfs: async () => {
              throw new Error("unused");
            },
          },
          setAvatar: () => {},
          runActive: () => false,
          showError: (text) => errors.push(text),
        })),
    });
    const reading = intake!.addFiles([new File(["%PDF-1.7"], "skript.pdf")]);
    const asking = t.handler.ask("Worum geht es im Skript?");
    expect(t.handler.waiting).toBe(true);
    await importing;
    refuse(new Error("Die PDF ist zu lang für den Kontext."));
    await reading;
    await asking;
    expect(t.runAgent).not.toHaveBeenCalled();
    expect(t.handler.run).toBeUndefined();
    expect(t.handler.waiting).toBe(false);
    expect(t.askText()).toBe("Worum geht es im Skript?");
    expect(errors).toEqual(["„\u2068skript.pdf\u2069“: Die PDF ist zu lang für den Kontext."]);
    expect(t.hints.at(-1)).toBe(
      "Deine Frage wurde nicht gesendet, weil nicht alles eingelesen werden konnte, worauf sie wartete. Sie steht wieder im Eingabefeld.",
    );
    // Sent again, with the file left out, the question runs.
    await t.handler.ask(t.askText());
    expect(t.runAgent).toHaveBeenCalledTimes(1);
  });

  it("keeps a question that waited too long; one whose reading was reset goes silently", async () => {
    vi.useFakeTimers();
    let generation = 0;
    const t = await setup({ pending: () => 1, generation: () => generation });
    const slow = t.handler.ask("Fasse es zusammen");
    await vi.advanceTimersByTimeAsync(120_100);
    await slow;
    expect(t.hints.at(-1)).toBe(
      "Das Einlesen dauert ungewöhnlich lange. Versuch es gleich noch einmal. Sie steht wieder im Eingabefeld.",
    );
    expect(t.askText()).toBe("Fasse es zusammen");

    t.typeAsk("");
    const reset = t.handler.ask("Fasse es zusammen");
    generation += 1;
    await vi.advanceTimersByTimeAsync(100);
    await reset;
    expect(t.askText()).toBe("");
    expect(t.runAgent).not.toHaveBeenCalled();
  });

  // A reading the test moves on by hand: pending additions, and the refusals among them.
  const handIntake = () => {
    const intake = { pending: 1, currentGeneration: 0, refusals: 0 };
    return { intake, host: () => intake };
  };

  it.each([
    ["a file it waited for is refused", false],
    ["the reading takes too long", true],
  ])(
    "gives a question back ahead of what the student typed meanwhile when %s",
    async (_case, slow) => {
      vi.useFakeTimers();
      const reading = handIntake();
      const t = await setup({ intake: reading.host });
      const asking = t.handler.ask("Was steht auf den Seiten?");
      await vi.advanceTimersByTimeAsync(200);
      t.typeAsk("Und was ist ATP?");
      if (slow) await vi.advanceTimersByTimeAsync(120_100);
      else {
        reading.intake.refusals += 1;
        reading.intake.pending = 0;
        await vi.advanceTimersByTimeAsync(100);
      }
      await asking;
      expect(t.runAgent).not.toHaveBeenCalled();
      // Both are there, the question first; the hint says where it went.
      expect(t.askText()).toBe("Was steht auf den Seiten?\n\nUnd was ist ATP?");
      expect(t.hints.at(-1)).toMatch(
        /Sie steht wieder oben im Eingabefeld, vor dem, was du inzwischen geschrieben hast\.$/,
      );
      // In the field now, no longer held apart: the draft keeps it from here on.
      expect(t.session.state.heldQuestions).toBeUndefined();
    },
  );

  it("keeps a question held when the program ends while it waits, whatever the reading does then", async () => {
    vi.useFakeTimers();
    const reading = handIntake();
    const t = await setup({ intake: reading.host });
    t.session.update((state) => ({ ...state, readingFiles: { a1: ["kaputt.pdf"] } }));
    const asking = t.handler.ask("Was steht auf den Seiten?");
    await vi.advanceTimersByTimeAsync(200);
    t.typeAsk("Und was ist ATP?");
    t.handler.programEnding();
    // The refusal comes in the end's last moments: the question is not put into the field.
    reading.intake.refusals += 1;
    reading.intake.pending = 0;
    await vi.advanceTimersByTimeAsync(100);
    await asking;
    expect(t.runAgent).not.toHaveBeenCalled();
    expect(t.askText()).toBe("Und was ist ATP?");
    expect(Object.values(t.session.state.heldQuestions ?? {})).toEqual([
      { text: "Was steht auf den Seiten?", sentAt: expect.any(String), waitsFor: ["kaputt.pdf"] },
    ]);
    // One sent now is held and written too, never run.
    await t.handler.ask("Noch eine Frage");
    await vi.advanceTimersByTimeAsync(10);
    expect(t.runAgent).not.toHaveBeenCalled();
    const stored = parseStoredWorkspace(t.file.text!);
    expect(Object.values(stored.heldQuestions ?? {}).map((question) => question.text)).toEqual([
      "Was steht auf den Seiten?",
      "Noch eine Frage",
    ]);
  });

  it("names the files being recognised for the held question, and an end meanwhile keeps it held", async () => {
    vi.useFakeTimers();
    const scan: StoredSource = {
      ...textSource(1),
      context: context(1, { kind: "pdf", name: "scan.pdf", text: "", hash: "s1" }),
      pdf: [37, 80, 68, 70],
      scanPages: [1],
    };
    let fail: (reason: Error) => void = () => {};
    const t = await setup({
      sources: [scan, textSource(2)],
      engine: {
        recognizeSourceText: (_sources, { signal }) =>
          new Promise((_resolve, reject) => {
            fail = reject;
            // The recognition stops when the run does, as the engine's does.
            signal?.addEventListener("abort", () => reject(new DOMException("", "AbortError")));
          }),
      },
    });
    const asking = t.handler.ask("Was steht im Scan?");
    await vi.advanceTimersByTimeAsync(10);
    expect(t.handler.run?.steps.find((step) => step.id === "ocr")?.state).toBe("active");
    // Written before the pages are recognised, naming the scan it waits for now.
    const stored = parseStoredWorkspace(t.file.text!);
    expect(Object.values(stored.heldQuestions ?? {})).toEqual([
      { text: "Was steht im Scan?", sentAt: expect.any(String), waitsFor: ["scan.pdf"] },
    ]);
    t.handler.programEnding();
    fail(new Error("Die Texterkennung ist fehlgeschlagen."));
    await asking;
    // Stopped by the end, not failed: nothing back in the field, the question still held.
    expect(t.handler.run?.status).toBe("cancelled");
    expect(t.askText()).toBe("");
    expect(t.runAgent).not.toHaveBeenCalled();
    expect(Object.values(t.session.state.heldQuestions ?? {})).toHaveLength(1);
  });

  it("says a warning that several scans share once in the result", async () => {
    const ocrNote =
      "Gescannte Seiten wurden lokal per Texterkennung gelesen; Zahlen und Namen bitte prüfen.";
    const lowConfidence = "Seite 2 wurde nur unsicher erkannt (61 % sicher).";
    const scan = (n: number): StoredSource => ({
      ...textSource(n),
      context: context(n, { kind: "pdf", name: `scan-${n}.pdf`, text: "", hash: `s${n}` }),
      pdf: [37, 80, 68, 70],
      scanPages: [1, 2],
    });
    const t = await setup({
      sources: [scan(1), scan(2)],
      engine: {
        recognizeSourceText: async (sources) =>
          sources.map((source, index) => ({
            ...source,
            context: { ...source.context, text: NOTES },
            ocr: {},
            warnings: index === 0 ? [ocrNote] : [ocrNote, lowConfidence, ocrNote],
          })),
      },
      exporter: {
        exportDocument: async () => ({
          name: "Ergebnis.docx",
          bytes: new Uint8Array([1]),
          mime: "application/octet-stream",
          warnings: [lowConfidence],
        }),
      },
      answer: "# Zusammenfassung\n\nDie Scans handeln von Zellen.",
    });
    await t.handler.ask("Fasse die Scans zusammen");
    expect(t.handler.run).toMatchObject({ status: "done" });
    expect(t.handler.run?.warnings).toEqual([ocrNote, lowConfidence]);
  });

  it.each([
    ["", "Kein Text erkannt", "empty"],
    ["Zellteilung und Mitose", "Text erkannt", "done"],
  ])("names the recognition step by what a picture gave (%j)", async (found, label, state) => {
    const photo: StoredSource = {
      ...textSource(2),
      context: context(2, { kind: "snapshot", text: "", name: "tafel.jpg" }),
      snapshot: [0xff, 0xd8, 0xff, 0xe0],
    };
    const t = await setup({
      sources: [photo],
      engine: {
        recognizeSourceText: async (sources) =>
          sources.map((source) => ({ ...source, context: { ...source.context, text: found } })),
      },
    });
    await t.handler.ask("Was steht an der Tafel?");
    expect(t.handler.run?.steps.find((step) => step.id === "ocr")).toEqual({
      id: "ocr",
      label,
      state,
    });
  });

  it.each([
    ["Stelle die Fakten als Word-Datei neu zusammen", "docx", "Word-Datei fertigstellen"],
    ["Put the facts together again as a Word file", "docx", "Word-Datei fertigstellen"],
    ["Mach daraus ein PDF", "pdf", "PDF-Datei fertigstellen"],
    ["kürzer", "md", "Markdown-Datei fertigstellen"],
  ])("asks the AI for a revision, in the format it names: %j", async (prompt, format, file) => {
    const exportDocument = vi.fn(async () => ({
      name: "fakten",
      bytes: new Uint8Array([1]),
      mime: "application/octet-stream",
    }));
    const t = await setup({
      sources: [textSource(1), textSource(2, { context: context(2, { kind: "document" }) })],
      answer: "# Fakten\n\nMitochondrien erzeugen ATP.",
      exporter: { exportDocument },
    });
    await t.handler.ask(prompt, {
      sourceIds: [t.session.state.sources[0]!.context.id, t.session.state.sources[1]!.context.id],
      format: "md",
      revision: {
        passages: [],
        warnings: [],
        documentId: "d1",
        resultSourceIds: [t.session.state.sources[1]!.context.id],
      },
    });
    expect(t.runAgent).toHaveBeenCalledOnce();
    expect(t.runAgent.mock.calls[0]![0]).toMatchObject({ format });
    const run = t.handler.run!;
    expect(run).toMatchObject({ status: "done", plan: { kind: "ai", format }, format });
    expect(run.steps.map((step) => step.id)).toEqual(["read", "think", "work", "file"]);
    expect(run.steps.at(-1)?.label).toBe(file);
    expect(t.session.state.documents.map((document) => document.title)).toEqual(["Fakten"]);
  });

  it("counts only the student's sources as read in a revision, never the result it revises", async () => {
    const t = await setup({
      sources: [textSource(1)],
      answer: "# Fakten\n\nMitochondrien erzeugen ATP.",
    });
    const material = textSource(2, { context: context(2, { kind: "document" }) });
    await t.handler.ask("kürzer", {
      sourceIds: [t.session.state.sources[0]!.context.id],
      format: "md",
      revision: {
        passages: [],
        warnings: [],
        documentId: "d1",
        resultSourceIds: [material.context.id],
        material,
      },
    });
    const read = t.handler.run!.steps.find((step) => step.id === "read");
    expect(read?.label).toContain(t.session.state.sources[0]!.context.name);
    expect(read?.label).not.toMatch(/Dateien gelesen/);
  });

  it("makes a table result without a table a Word file, and says so in the step, the notice and the format", async () => {
    const exportDocument = vi.fn(async () => ({
      name: "Übersicht.docx",
      bytes: new Uint8Array([80, 75]),
      mime: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    }));
    const t = await setup({
      answer: "# Übersicht\n\nMitochondrien erzeugen ATP.",
      exporter: { exportDocument },
    });
    await t.handler.ask("Gib mir eine Übersicht", { format: "xlsx" });
    expect(exportDocument).toHaveBeenCalledWith(expect.anything(), "docx", expect.anything());
    const run = t.handler.run!;
    expect(run).toMatchObject({ status: "done", format: "docx" });
    expect(run.steps.at(-1)).toEqual({
      id: "file",
      label: "Word-Datei fertigstellen",
      state: "done",
    });
    expect(run.warnings).toEqual([
      "Im Ergebnis war keine Tabelle – Tavro hat es als Word-Dokument vorbereitet.",
    ]);
  });

  it("asks for a prompt when there is none", async () => {
    const t = await setup();
    await t.handler.ask("   ");
    expect(t.handler.run).toBeUndefined();
    expect(t.hints).toEqual([
      "Was soll ich damit machen? Tipp auf einen Vorschlag oder schreib es kurz.",
    ]);
  });

  it("keeps a cancelled run inert once a new request has started", async () => {
    let finishOcr: (sources: StoredSource[]) => void = () => {};
    let calls = 0;
    const scan: StoredSource = {
      ...textSource(2),
      context: context(2, { kind: "snapshot", text: "", name: "tafel.png" }),
      snapshot: [0x89, 0x50, 0x4e, 0x47, 13, 10, 26, 10],
    };
    const t = await setup({
      sources: [scan],
      engine: {
        recognizeSourceText: (sources) => {
          calls += 1;
          if (calls > 1) return Promise.resolve([...sources]);
          return new Promise((resolve) => {
            finishOcr = resolve;
          });
        },
      },
    });
    const first = t.handler.ask("Was steht an der Tafel?");
    await vi.waitFor(() => expect(calls).toBe(1));
    t.handler.cancel();
    expect(t.handler.run).toMatchObject({
      status: "cancelled",
      error: "Abgebrochen. Deine Dateien sind noch da.",
    });
    expect(t.handler.run?.steps.find((step) => step.id === "ocr")?.state).toBe("failed");
    await t.handler.ask("Und jetzt?");
    const second = t.handler.run!;
    expect(second.status).toBe("done");
    const messages = t.session.state.messages.length;
    finishOcr([{ ...scan, context: { ...scan.context, text: "ALT" } }]);
    await first;
    expect(t.handler.run).toBe(second);
    expect(t.session.state.messages).toHaveLength(messages);
    expect(t.session.state.sources[0]?.context.text).toBe("");
  });
});

describe("AskHandler with the cloud", () => {
  it("streams the cloud answer and attaches only citations of sources that were sent", async () => {
    const deselected = textSource(2);
    deselected.context = { ...deselected.context, selected: false };
    const runCloud = vi.fn<NonNullable<AskHost["runCloud"]>>(
      async (_settings, token, input, onEvent) => {
        expect(token).toBe("access-token");
        const [first, second] = [textSource(1).context.id, deselected.context.id];
        onEvent({ type: "progress", message: "liest" });
        onEvent({ type: "text", text: "Mitochondrien " });
        onEvent({
          type: "citation",
          citation: { contextId: first, quote: "Sie erzeugen ATP.", label: "" },
        });
        onEvent({
          type: "citation",
          citation: { contextId: second, quote: "Sie erzeugen ATP.", label: "" },
        });
        onEvent({ type: "text", text: "erzeugen ATP." });
        onEvent({ type: "done", taskId: input.requestId });
      },
    );
    const t = await setup({ sources: [textSource(1), deselected], runCloud });
    await t.handler.ask("Was machen Mitochondrien?");

    expect(t.handler.run).toMatchObject({ status: "done", mode: "chat" });
    const input = runCloud.mock.calls[0]![2];
    expect(input.context.map((item) => item.id)).toEqual([textSource(1).context.id]);
    expect(input.prompt).toMatch(/^Was machen Mitochondrien\?/);
    expect(input.research).toBe(false);
    const answer = t.session.state.messages.at(-1)!;
    expect(answer.text).toBe("Mitochondrien erzeugen ATP.");
    expect(answer.sourceRefs).toHaveLength(1);
    expect(answer.sourceRefs![0]).toMatchObject({
      quote: "Sie erzeugen ATP.",
      label: "notizen.txt",
    });
    expect(t.runAgent).not.toHaveBeenCalled();
  });

  it("turns an error event of the service into the run's failure", async () => {
    const runCloud = vi.fn<NonNullable<AskHost["runCloud"]>>(async (_s, _t, _input, onEvent) => {
      onEvent({ type: "error", code: "LIMIT_REACHED", message: "Kontingent aufgebraucht." });
    });
    const t = await setup({ runCloud });
    await t.handler.ask("Was machen Mitochondrien?");
    expect(t.handler.run).toMatchObject({ status: "failed", error: "Kontingent aufgebraucht." });
  });
});

describe("an answer kept while it streams", () => {
  const words = (text: string | undefined) => text?.match(/w\d+/g)?.length ?? 0;
  const stored = (file: FakeDraftFile) => parseStoredWorkspace(file.text!).messages;

  // A model that writes a word every 100 ms; `end` decides how its turn ends after `count`.
  async function streaming(count: number, end: "reply" | "failure" | "programEnd" = "reply") {
    const t = await setup();
    vi.useFakeTimers();
    t.runAgent.mockImplementationOnce(async (run) => {
      let text = "";
      for (let n = 1; n <= count && !run.signal?.aborted; n += 1) {
        text += `w${n} `;
        run.onEvent?.({ type: "text", text: `w${n} ` });
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      if (run.signal?.aborted) throw new DOMException("Abgebrochen", "AbortError");
      if (end === "failure") throw new Error("Die Verbindung zur KI ist abgebrochen.");
      // The program stopped the run natively on its way out.
      if (end === "programEnd") throw new DOMException("Abgebrochen", "AbortError");
      return { mode: "chat", reply: text, format: "pdf", turns: 1, toolCalls: 0, tools: [] };
    });
    return t;
  }

  it("stores the question at once and the words every 2 s, then the finished answer", async () => {
    const t = await streaming(60);
    const asking = t.handler.ask("Zähl bitte langsam.");
    await vi.advanceTimersByTimeAsync(0);
    const [question, answer] = stored(t.file);
    expect(question).toMatchObject({ role: "user", text: "Zähl bitte langsam." });
    expect(answer).toMatchObject({ role: "assistant", unfinished: true });
    expect(words(answer?.text)).toBeLessThanOrEqual(1);
    for (let second = 1; second <= 5; second += 1) {
      await vi.advanceTimersByTimeAsync(1_000);
      const shown = words(t.session.state.messages.at(-1)?.text);
      // What a crash now would leave: all but at most the last 2 s of words.
      expect(shown - words(stored(t.file).at(-1)?.text)).toBeLessThanOrEqual(20);
    }
    await vi.advanceTimersByTimeAsync(2_000);
    await asking;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(t.handler.run?.status).toBe("done");
    const kept = stored(t.file).at(-1)!;
    expect(words(kept.text)).toBe(60);
    expect(kept.unfinished).toBeUndefined();
  });

  it.each([
    { ending: "cancelled", end: "reply" as const, cancel: true, unfinished: undefined },
    { ending: "failed", end: "failure" as const, cancel: false, unfinished: undefined },
    // Stopped by the program's end: stored as cut off, as a crash leaves it.
    { ending: "cancelled", end: "programEnd" as const, cancel: false, unfinished: true },
  ])("keeps the words of a $ending answer ($end), unfinished: $unfinished", async (c) => {
    const t = await streaming(c.cancel ? 600 : 25, c.end);
    const asking = t.handler.ask("Zähl bitte langsam.");
    await vi.advanceTimersByTimeAsync(2_500);
    if (c.cancel) t.handler.cancel();
    await vi.advanceTimersByTimeAsync(1_000);
    await asking;
    await vi.advanceTimersByTimeAsync(1_000);
    expect(t.handler.run?.status).toBe(c.ending);
    const answer = t.session.state.messages.at(-1)!;
    expect(words(answer.text)).toBeGreaterThanOrEqual(25);
    expect(answer.unfinished).toBe(c.unfinished);
    expect(stored(t.file).at(-1)).toEqual(answer);
  });
});
