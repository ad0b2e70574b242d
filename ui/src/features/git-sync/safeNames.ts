// File and directory names of the sync folder, made from record names. Nothing built here can leave
// the folder: separators are replaced, leading dots too, and names that clash get an id suffix.

const UNSAFE = /[<>:"/\\|?*\u0000-\u001f]/g;

/** The record name as one path segment: unsafe characters and white space to "_", cut to 80. */
export function safeName(name: string | undefined | null): string {
  let s = String(name ?? '')
    .replace(UNSAFE, '_')
    .replace(/\s+/g, '_')
    .replace(/_+/g, '_');
  if (s.startsWith('_')) s = s.slice(1);
  if (s.endsWith('_')) s = s.slice(0, -1);
  s = s.slice(0, 80);
  // A segment must never be "." or ".." nor a hidden file such as ".git".
  s = s.replace(/^\.+/, (dots) => '_'.repeat(dots.length));
  return s || 'unnamed';
}

/** A short stable suffix from an id, the same on every export. */
export function idSuffix(id: string): string {
  let h = 5381;
  for (let i = 0; i < id.length; i++) h = ((h * 33) ^ id.charCodeAt(i)) >>> 0;
  return h.toString(16).padStart(8, '0').slice(0, 6);
}

/**
 * Unique segment names for the items of one directory, in their order. The first item keeps the plain
 * name; a later one that would share it, or one that would take a reserved name, gets "-<suffix>".
 */
export function uniqueSegments(items: readonly { id: string; name: string }[], reserved: readonly string[] = []): string[] {
  const used = new Set(reserved.map((r) => r.toLowerCase()));
  return items.map((item) => {
    let seg = safeName(item.name);
    if (used.has(seg.toLowerCase())) {
      const base = seg.slice(0, 73);
      seg = `${base}-${idSuffix(item.id)}`;
      for (let n = 2; used.has(seg.toLowerCase()); n++) seg = `${base}-${idSuffix(`${item.id}#${n}`)}`;
    }
    used.add(seg.toLowerCase());
    return seg;
  });
}

/** Joins a folder and relative segments with "/". */
export function joinPath(root: string, ...parts: string[]): string {
  const base = root.replace(/\/+$/, '');
  return [base, ...parts].join('/');
}

/** True when a relative path stays inside its folder: no empty, "." or ".." segment, no absolute start. */
export function staysInside(relative: string): boolean {
  if (!relative || relative.startsWith('/') || relative.includes('\\')) return false;
  return relative.split('/').every((seg) => seg !== '' && seg !== '.' && seg !== '..');
}
