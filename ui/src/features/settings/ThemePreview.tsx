import { memo } from 'react';
import { previewColours } from './themePreviews';

/** A 120 x 74 miniature window in a theme's colours: rail, sidebar, tab strip, URL bar and body card. */
export const ThemePreview = memo(function ThemePreview({ theme }: { theme: string }) {
  const c = previewColours(theme);
  return (
    <svg className="theme-preview-art" width={120} height={74} viewBox="0 0 120 74" aria-hidden="true" focusable="false">
      <defs>
        <clipPath id={`tp-${theme}`}>
          <rect width={120} height={74} rx={6} ry={6} />
        </clipPath>
      </defs>
      <g clipPath={`url(#tp-${theme})`}>
        <rect width={120} height={74} fill={c.bg} />
        {/* rail */}
        <rect x={0} y={0} width={12} height={74} fill={c.rail} />
        <rect x={3} y={6} width={6} height={6} rx={1.5} fill={c.accent} opacity={0.9} />
        <rect x={3} y={16} width={6} height={6} rx={1.5} fill={c.textMuted} opacity={0.45} />
        <rect x={3} y={26} width={6} height={6} rx={1.5} fill={c.textMuted} opacity={0.45} />
        {/* sidebar */}
        <rect x={12} y={0} width={29} height={74} fill={c.panel} />
        <rect x={41} y={0} width={0.75} height={74} fill={c.border} />
        <rect x={16} y={7} width={18} height={3} rx={1} fill={c.text} opacity={0.7} />
        <rect x={16} y={14} width={21} height={2.5} rx={1} fill={c.textMuted} opacity={0.6} />
        <rect x={16} y={20} width={15} height={2.5} rx={1} fill={c.textMuted} opacity={0.6} />
        <rect x={16} y={26} width={19} height={2.5} rx={1} fill={c.textMuted} opacity={0.6} />
        {/* tab strip */}
        <rect x={41.75} y={0} width={78.25} height={10} fill={c.rail} opacity={0.7} />
        <rect x={44} y={2} width={24} height={8} rx={1.5} fill={c.bg} />
        <rect x={47} y={5} width={16} height={2} rx={1} fill={c.text} opacity={0.6} />
        {/* URL bar with method chip and send button */}
        <rect x={46} y={15} width={69} height={9} rx={2} fill={c.input} stroke={c.border} strokeWidth={0.75} />
        <rect x={48} y={17.5} width={9} height={4} rx={1} fill={c.accent} opacity={0.35} />
        <rect x={60} y={18.5} width={30} height={2} rx={1} fill={c.textMuted} opacity={0.7} />
        <rect x={104} y={16.5} width={9.5} height={6} rx={1.5} fill={c.accent} />
        {/* body card with text lines */}
        <rect x={46} y={29} width={69} height={40} rx={3} fill={c.panel} stroke={c.border} strokeWidth={0.75} />
        <rect x={50} y={34} width={34} height={2.5} rx={1} fill={c.text} opacity={0.75} />
        <rect x={50} y={40} width={52} height={2.5} rx={1} fill={c.textMuted} opacity={0.6} />
        <rect x={50} y={46} width={44} height={2.5} rx={1} fill={c.textMuted} opacity={0.6} />
        <rect x={50} y={52} width={28} height={2.5} rx={1} fill={c.accent} opacity={0.55} />
        <rect x={50} y={58} width={40} height={2.5} rx={1} fill={c.textMuted} opacity={0.6} />
      </g>
      <rect x={0.5} y={0.5} width={119} height={73} rx={5.5} ry={5.5} fill="none" stroke={c.border} strokeWidth={1} />
    </svg>
  );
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
