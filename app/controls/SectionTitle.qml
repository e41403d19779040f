import QtQuick
import Vantrel

VtText { style: T.bold(T.titleMedium) }
