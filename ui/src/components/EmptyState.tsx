import type { ReactNode } from 'react';

/** What a screen shows when it has nothing yet, and what to do next. */
export function EmptyState({ icon, title, children, actions }: { icon?: ReactNode; title?: ReactNode; children?: ReactNode; actions?: ReactNode }) {
  return (
    <div className="empty-state">
      {icon && (
        <div className="empty-state-icon" aria-hidden="true">
          {icon}
        </div>
      )}
      {title && <div className="empty-state-title">{title}</div>}
      {children && <div className="empty-state-text">{children}</div>}
      {actions && <div className="empty-state-actions">{actions}</div>}
    </div>
  );
}
