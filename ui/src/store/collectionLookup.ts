import { buildCollectionIndex, type CollectionIndex } from '../model/tree';
import { collectionsIndexFor, type CollectionsState } from './slices/collectionsSlice';

type Answer = (id: string) => string | undefined | null;

/**
 * A map of id to collection id that answers single look-ups from the place index of the reducers and builds
 * the whole map (one walk over every collection) only when it is iterated or the index cannot answer.
 */
class LookupMap extends Map<string, string> {
  private answer: Answer | null = null;
  private fill: (() => Map<string, string>) | null = null;

  static of(answer: Answer, fill: () => Map<string, string>): LookupMap {
    const map = new LookupMap();
    map.answer = answer;
    map.fill = fill;
    return map;
  }

  private whole(): this {
    const fill = this.fill;
    if (fill) {
      this.fill = null;
      this.answer = null;
      for (const [k, v] of fill()) super.set(k, v);
    }
    return this;
  }

  override get(id: string): string | undefined {
    const a = this.answer?.(id);
    if (a === undefined && this.answer) return undefined;
    if (typeof a === 'string') return a;
    return this.whole() && super.get(id);
  }

  override has(id: string): boolean {
    return this.get(id) !== undefined;
  }

  override get size(): number {
    return this.whole() && super.size;
  }

  override set(id: string, value: string): this {
    this.whole();
    return super.set(id, value);
  }

  override delete(id: string): boolean {
    this.whole();
    return super.delete(id);
  }

  override clear(): void {
    this.whole();
    super.clear();
  }

  override forEach(fn: (value: string, key: string, map: Map<string, string>) => void, thisArg?: unknown): void {
    this.whole();
    super.forEach(fn, thisArg);
  }

  override entries() {
    return this.whole() && super.entries();
  }

  override keys() {
    return this.whole() && super.keys();
  }

  override values() {
    return this.whole() && super.values();
  }

  override [Symbol.iterator]() {
    return this.whole() && super[Symbol.iterator]();
  }
}

/** Request id → collection id and folder id → collection id of a slice state, without walking it per change. */
export function collectionLookup(state: CollectionsState): CollectionIndex {
  const index = collectionsIndexFor(state);
  let built: CollectionIndex | null = null;
  const whole = () => (built ??= buildCollectionIndex(state.collections));
  // The index follows the newest state; for an older one the whole maps answer.
  const current = () => index.owner === state;
  const request: Answer = (id) => {
    if (!current() || !index.knows(id)) return null;
    if (!index.requests.has(id)) return undefined;
    return index.collectionOfRequest(id);
  };
  const folder: Answer = (id) => {
    if (!current() || !index.knows(id)) return null;
    if (!index.folders.has(id)) return undefined;
    return index.folderPath(id)?.collectionId ?? null;
  };
  return {
    requestToCollection: LookupMap.of(request, () => whole().requestToCollection),
    folderToCollection: LookupMap.of(folder, () => whole().folderToCollection),
  };
}
