// Typed usage that must compile against index.d.ts.
import { TrovekIndex, QueryTask, AddCandidatesTask } from 'trovek';

// The task classes are exported too (they cannot be constructed).
export type TaskClasses = [typeof QueryTask, typeof AddCandidatesTask];

export async function complete(prefix: string): Promise<string[]> {
  const index = new TrovekIndex();
  const added: number = await index.addCandidatesAsync([
    { text: 'fooBar', source: 'symbols' },
    { text: 'foo_bar' },
  ]);
  const count: number = index.len();
  const removed: number = await index.removeCandidatesAsync(['foo_bar', ' FOOBAR ']);
  void removed;
  const matches = await index.queryAsync(prefix, Math.max(added, count));
  await index.queryAsync(prefix, 10, { syntax: 'extended', typos: 1 });
  await index.queryAsync(prefix, 10, { typos: 1, tiebreak: 'length' });
  const [located] = await index.queryAsync(prefix, 10, { positions: true });
  const first: number | undefined = located?.positions[0];
  void first;
  await index.queryAsync(prefix, 10, {});
  await index.queryAsync(prefix, 10, { signal: new AbortController().signal, positions: true });
  await index.queryAsync(prefix, 10, { scheme: 'path', typos: 1 });
  await index.queryAsync(prefix, 10, {
    scheme: 'smart',
    weights: {
      matchScore: 12, mismatchPenalty: 6, gapOpenPenalty: 5, gapExtendPenalty: 1, firstByteBonus: 12,
      camelCaseBonus: 4, sameCaseBonus: 4, wholeMatchBonus: 8, afterDelimiterBonus: 4,
    },
  });
  return matches.map((match) => {
    const text: string = match.text;
    const source: string = match.source;
    const score: number = match.score;
    const exact: boolean = match.exact;
    return `${text} ${source} ${score} ${exact}`;
  });
}

// A rejected call carries a code.
export function codeOf(error: unknown): string | undefined {
  return error instanceof Error ? (error as Error & { code?: string }).code : undefined;
}

// Lines from bytes, kept as given, read back by position.
export async function lines(chunks: Uint8Array[]): Promise<string[]> {
  const index = new TrovekIndex();
  let added = 0;
  for (const chunk of chunks) added += await index.addLinesAsync(chunk, { asGiven: true, source: 'file' });
  added += await index.addLinesAsync(null, { end: true });
  return index.textsAt(0, added);
}

// The best lines of an open file, and how many lines it has.
export async function bestOfFile(fd: number): Promise<[string[], number, number | undefined]> {
  const answer = await TrovekIndex.matchFileAsync(fd, 'fb', 5, { scheme: 'path' }, { source: 'f', holding: '/' });
  return [answer.matches.map((m) => m.text), answer.lines, answer.holding?.[0]];
}
