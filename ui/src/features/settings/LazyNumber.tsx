import { lazy, Suspense } from 'react';
import type { NumberWithUnitProps } from '../../components/NumberWithUnit';

// The number field is its own chunk, fetched with the dialog.
const NumberWithUnit = lazy(() => import('../../components/NumberWithUnit'));

export function LazyNumber(props: NumberWithUnitProps) {
  return (
    <Suspense fallback={<span className="number-with-unit number-with-unit-loading" aria-hidden="true" />}>
      <NumberWithUnit {...props} />
    </Suspense>
  );
}
