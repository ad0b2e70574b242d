import { memo } from 'react';
import { previewColours } from './themePreviews';

const cache = new Map<string, string>();

/**
 * The 120 x 74 miniature window of a theme as an SVG document: rail, sidebar, tab strip, URL bar
 * with method chip and send button, body card with text lines, corners of radius 6.
 */
export function previewSvg(theme: string): string {
  const c = previewColours(theme);
  const r = (x: number, y: number, w: number, h: number, fill: string, opacity = 1, rx = 0, stroke?: string) =>
    `<rect x="${x}" y="${y}" width="${w}" height="${h}"${rx ? ` rx="${rx}"` : ''} fill="${fill}"${opacity < 1 ? ` opacity="${opacity}"` : ''}${stroke ? ` stroke="${stroke}" stroke-width="0.75"` : ''}/>`;
  return [
    '<svg xmlns="http://www.w3.org/2000/svg" width="120" height="74" viewBox="0 0 120 74">',
    '<defs><clipPath id="w"><rect width="120" height="74" rx="6" ry="6"/></clipPath></defs>',
    '<g clip-path="url(#w)">',
    r(0, 0, 120, 74, c.bg),
    // rail
    r(0, 0, 12, 74, c.rail),
    r(3, 6, 6, 6, c.accent, 0.9, 1.5),
    r(3, 16, 6, 6, c.textMuted, 0.45, 1.5),
    r(3, 26, 6, 6, c.textMuted, 0.45, 1.5),
    // sidebar
    r(12, 0, 29, 74, c.panel),
    r(41, 0, 0.75, 74, c.border),
    r(16, 7, 18, 3, c.text, 0.7, 1),
    r(16, 14, 21, 2.5, c.textMuted, 0.6, 1),
    r(16, 20, 15, 2.5, c.textMuted, 0.6, 1),
    r(16, 26, 19, 2.5, c.textMuted, 0.6, 1),
    // tab strip
    r(41.75, 0, 78.25, 10, c.rail, 0.7),
    r(44, 2, 24, 8, c.bg, 1, 1.5),
    r(47, 5, 16, 2, c.text, 0.6, 1),
    // URL bar with method chip and send button
    r(46, 15, 69, 9, c.input, 1, 2, c.border),
    r(48, 17.5, 9, 4, c.accent, 0.35, 1),
    r(60, 18.5, 30, 2, c.textMuted, 0.7, 1),
    r(104, 16.5, 9.5, 6, c.accent, 1, 1.5),
    // body card with text lines
    r(46, 29, 69, 40, c.panel, 1, 3, c.border),
    r(50, 34, 34, 2.5, c.text, 0.75, 1),
    r(50, 40, 52, 2.5, c.textMuted, 0.6, 1),
    r(50, 46, 44, 2.5, c.textMuted, 0.6, 1),
    r(50, 52, 28, 2.5, c.accent, 0.55, 1),
    r(50, 58, 40, 2.5, c.textMuted, 0.6, 1),
    '</g>',
    `<rect x="0.5" y="0.5" width="119" height="73" rx="5.5" ry="5.5" fill="none" stroke="${c.border}" stroke-width="1"/>`,
    '</svg>',
  ].join('');
}

function previewUrl(theme: string): string {
  let url = cache.get(theme);
  if (!url) {
    url = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(previewSvg(theme))}`;
    cache.set(theme, url);
  }
  return url;
}

// An image rather than inline SVG: it is drawn once and then reused, so repainting the dialog (a
// theme switch repaints everything) does not redraw sixteen vector miniatures.
export const ThemePreview = memo(function ThemePreview({ theme }: { theme: string }) {
  return <img className="theme-preview-art" src={previewUrl(theme)} width={120} height={74} alt="" draggable={false} />;
});

/** The grid of one theme group; the selected preview has a highlighted border. */
export function ThemeGrid({
  label,
  themes,
  selected,
  onChoose,
}: {
  label: string;
  themes: readonly { name: string; label: string }[];
  selected: string;
  onChoose: (name: string) => void;
}) {
  return (
    <div className="theme-grid" role="group" aria-label={label}>
      {themes.map((t) => (
        <button
          key={t.name}
          type="button"
          className={['theme-preview', t.name === selected && 'theme-preview-selected'].filter(Boolean).join(' ')}
          aria-pressed={t.name === selected}
          aria-label={t.label}
          data-theme-name={t.name}
          onClick={() => onChoose(t.name)}
        >
          <ThemePreview theme={t.name} />
          <span className="theme-preview-label">{t.label}</span>
        </button>
      ))}
    </div>
  );
}
