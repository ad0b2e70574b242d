// "Auto format" of XML and HTML bodies: one tag per line where tags touch, two spaces per level.

export function formatMarkup(text: string): string {
  const lines = text
    .replace(/></g, '>\n<')
    .split('\n')
    .map((l) => l.trim())
    .filter((l) => l !== '');
  let level = 0;
  const out: string[] = [];
  for (const line of lines) {
    if (line.startsWith('</')) {
      level = Math.max(0, level - 1);
      out.push('  '.repeat(level) + line);
    } else if (/^<[^>]*\/>$/.test(line) || line.startsWith('<?') || line.startsWith('<!')) {
      out.push('  '.repeat(level) + line);
    } else if (/^<[^<>]+>$/.test(line)) {
      out.push('  '.repeat(level) + line);
      level++;
    } else {
      out.push('  '.repeat(level) + line);
    }
  }
  return out.join('\n');
}
