import { useMemo, useRef, useState } from 'react';
import { CheckCircle2, XCircle } from 'lucide-react';
import type { Collection } from '../../model/types';
import { readinessChecks, readinessScore, readinessTone } from './readiness';

/** "Documentation readiness": the score, and on click the ten checks (failed first, with hints). */
export function ReadinessButton({ collection }: { collection: Collection }) {
  const checks = useMemo(() => readinessChecks(collection), [collection]);
  const score = readinessScore(checks);
  const tone = readinessTone(score);
  const [open, setOpen] = useState(false);
  const anchor = useRef<HTMLDivElement>(null);
  const ordered = [...checks.filter((c) => !c.ok), ...checks.filter((c) => c.ok)];
  return (
    <div className="docs-readiness" ref={anchor}>
      <button
        type="button"
        className={`docs-readiness-button tone-${tone}`}
        aria-label="Documentation readiness"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {score}% ready
      </button>
      {open && (
        <div
          className="docs-readiness-popover"
          role="dialog"
          aria-label="Documentation Readiness"
          tabIndex={-1}
          onKeyDown={(e) => {
            if (e.key === 'Escape') {
              e.stopPropagation();
              setOpen(false);
            }
          }}
          onBlur={(e) => {
            if (!anchor.current?.contains(e.relatedTarget as Node | null)) setOpen(false);
          }}
          ref={(el) => el?.focus()}
        >
          <div className="docs-readiness-head">
            <strong>Documentation Readiness</strong>
            <span className={`docs-readiness-score tone-${tone}`}>{score}%</span>
          </div>
          {score === 100 && <p className="docs-readiness-done">All checks passed — ready to publish.</p>}
          <ul className="docs-readiness-list">
            {ordered.map((c) => (
              <li key={c.label} className={c.ok ? 'ok' : 'failed'}>
                {c.ok ? <CheckCircle2 size={14} aria-label="passed" /> : <XCircle size={14} aria-label="failed" />}
                <div>
                  <div>{c.label}</div>
                  {!c.ok && <div className="docs-hint">{c.hint}</div>}
                </div>
              </li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}
