// The same class through the ESM entry, default and named.
import trovek, { TrovekIndex } from 'trovek';

export async function count(texts: string[]): Promise<number> {
  const index: TrovekIndex = new trovek.TrovekIndex();
  await index.addCandidatesAsync(texts.map((text) => ({ text })));
  return index.len();
}
