import { useId, type ReactNode } from 'react';

/** One setting: its title and help on the left, its control on the right (or below when wide). */
export function SettingRow({
  title,
  help,
  children,
  stacked,
}: {
  title: ReactNode;
  help?: ReactNode;
  children?: ReactNode;
  stacked?: boolean;
}) {
  const id = useId();
  return (
    <div className={['settings-row', stacked && 'settings-row-stacked'].filter(Boolean).join(' ')}>
      <div className="settings-row-text">
        <div className="settings-row-title" id={id}>
          {title}
        </div>
        {help && <div className="settings-row-help">{help}</div>}
      </div>
      {children && <div className="settings-row-control">{children}</div>}
    </div>
  );
}

export interface Choice<T extends string> {
  value: T;
  label: string;
}

/** A row of mutually exclusive buttons; the chosen one is pressed. */
export function ChoiceGroup<T extends string>({
  label,
  choices,
  value,
  onChange,
}: {
  label: string;
  choices: readonly Choice<T>[];
  value: T;
  onChange: (v: T) => void;
}) {
  return (
    <div className="settings-choices" role="group" aria-label={label}>
      {choices.map((c) => (
        <button
          key={c.value}
          type="button"
          className={['settings-choice', c.value === value && 'settings-choice-selected'].filter(Boolean).join(' ')}
          aria-pressed={c.value === value}
          onClick={() => onChange(c.value)}
        >
          {c.label}
        </button>
      ))}
    </div>
  );
}

export function Code({ children }: { children: ReactNode }) {
  return <code className="settings-code">{children}</code>;
}
