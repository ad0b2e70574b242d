// A request or folder a teammate moved (same id, found under another parent in the sync folder, and
// no longer under its old one) moves in the program too, before the records are merged. A folder
// the destination needs that the program lacks is made empty, for the merge to fill.
import type { Collection, Folder, Request } from '../../model/types';

type Node = Request | Folder;
type Tree = { requests?: Request[]; folders?: Folder[] };

/** Parent keys: a collection or a folder, by id. */
const inCollection = (id: string) => `c:${id}`;
const inFolder = (id: string) => `f:${id}`;

interface Place {
  parent: string;
  node: Node;
  folder: boolean;
}

function walk(tree: Tree, parent: string, visit: (id: string, place: Place) => void) {
  for (const r of tree.requests ?? []) visit(r.id, { parent, node: r, folder: false });
  for (const f of tree.folders ?? []) {
    visit(f.id, { parent, node: f, folder: true });
    walk(f, inFolder(f.id), visit);
  }
}

export interface MoveResult {
  collections: Collection[];
  moved: number;
  foldersMade: number;
}

/**
 * `local` with what `disk` holds elsewhere moved there. `disk` are the folder's collections (same ids
 * as the program's); `follows(node)` says whether the folder's copy is newer than the program's place.
 * Collections are returned as they were when nothing in them changed.
 */
export function followMoves(local: readonly Collection[], disk: readonly ({ id: string } & Tree)[], follows: (diskNode: Node, folder: boolean) => boolean): MoveResult {
  const here = new Map<string, Place>();
  for (const c of local) walk(c, inCollection(c.id), (id, p) => here.has(id) || here.set(id, p));
  const there = new Map<string, Place[]>();
  for (const c of disk) walk(c, inCollection(c.id), (id, p) => (there.get(id) ?? there.set(id, []).get(id)!).push(p));
  const containers = new Set<string>([...local.map((c) => inCollection(c.id)), ...[...here].filter(([, p]) => p.folder).map(([id]) => inFolder(id))]);

  /** Final parent of every node that changes place, and the folders made for them. */
  const parentOf = new Map<string, string>();
  const made = new Map<string, Folder>();
  const ensure = (key: string, depth = 0): boolean => {
    if (containers.has(key) || (key.startsWith('f:') && made.has(key.slice(2)))) return true;
    if (!key.startsWith('f:') || depth > 1000) return false;
    const id = key.slice(2);
    const at = there.get(id)?.find((p) => p.folder);
    if (!at || !ensure(at.parent, depth + 1)) return false;
    const f = at.node as Folder;
    made.set(id, { id, name: f.name, requests: [], folders: [] });
    parentOf.set(id, at.parent);
    return true;
  };
  for (const [id, mine] of here) {
    const places = there.get(id);
    if (!places || places.some((p) => p.parent === mine.parent)) continue;
    const dest = places.find((p) => p.folder === mine.folder);
    if (!dest || !follows(dest.node, dest.folder) || !ensure(dest.parent)) continue;
    parentOf.set(id, dest.parent);
  }
  // A folder moved below itself (the other moves not taken) would hang in the air: it stays, and
  // what was to go into a folder made for it stays too.
  const parentNow = (id: string) => parentOf.get(id) ?? here.get(id)?.parent;
  for (let changed = true; changed; ) {
    changed = false;
    for (const id of [...parentOf.keys()]) {
      const into = parentOf.get(id)!;
      if (into.startsWith('f:') && made.has(into.slice(2)) && !parentOf.has(into.slice(2))) {
        parentOf.delete(id);
        changed = true;
        continue;
      }
      if (!(here.get(id)?.folder ?? made.has(id))) continue;
      const seen = new Set<string>([id]);
      let key = parentNow(id);
      while (key && key.startsWith('f:') && !seen.has(key.slice(2))) {
        seen.add(key.slice(2));
        key = parentNow(key.slice(2));
      }
      if (!key || key.startsWith('f:')) {
        parentOf.delete(id);
        changed = true;
      }
    }
  }
  for (const id of made.keys()) if (!parentOf.has(id)) made.delete(id);
  let moved = 0;
  for (const id of parentOf.keys()) if (here.has(id)) moved++;
  if (!parentOf.size) return { collections: [...local], moved: 0, foldersMade: 0 };

  // What comes into each parent, in the folder's order.
  const incoming = new Map<string, { requests: Request[]; folders: Folder[] }>();
  for (const [id, parent] of parentOf) {
    const slot = incoming.get(parent) ?? incoming.set(parent, { requests: [], folders: [] }).get(parent)!;
    const mine = here.get(id);
    if (mine && !mine.folder) slot.requests.push(mine.node as Request);
    else slot.folders.push((mine?.node as Folder) ?? made.get(id)!);
  }
  const leaves = (n: Node) => parentOf.has(n.id) && here.has(n.id);
  const rebuild = <T extends Tree>(tree: T, key: string): T => {
    const add = incoming.get(key);
    const requests = (tree.requests ?? []).filter((r) => !leaves(r));
    const kept = (tree.folders ?? []).filter((f) => !leaves(f));
    const folders = [...kept, ...(add?.folders ?? [])].map((f) => rebuild(f, inFolder(f.id)));
    if (add) requests.push(...add.requests);
    const same = !add && requests.length === (tree.requests ?? []).length && folders.length === (tree.folders ?? []).length && folders.every((f, i) => f === tree.folders![i]);
    return same ? tree : { ...tree, requests, folders };
  };
  return { collections: local.map((c) => rebuild(c, inCollection(c.id))), moved, foldersMade: made.size };
}
