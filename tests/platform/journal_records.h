// Journal records as a run cut short leaves them, for the native tests and
// for the Windows check alike: the text is composed here from what the
// record stands for, so that a case can lay out any record, true or false.
#pragma once

#include "platform/file_system.h"
#include "platform/journal.h"

#include <cstdint>
#include <cstdio>
#include <string>

struct RecordFields {
    std::string status = "started";
    std::string kind = "overwrite";
    file_system::Identity identity;
    file_system::Stamp stamp;
    std::uint64_t former = 0;
    // The bytes the step meant to write: an overwrite's new content, an
    // append's block.
    std::string intended;
    // The copy's name ("-" for an append) and the content its sum is of.
    std::string copy = "-";
    std::string copied;
};

inline std::string Sixteen(std::uint64_t value)
{
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
    return hex;
}

inline std::string RecordText(const RecordFields& fields)
{
    const bool append = fields.kind == "append";
    journal::Sum copySum;
    copySum.Add(fields.copied.data(), fields.copied.size());
    journal::BlockSums sums(append ? fields.former : 0);
    sums.Add(fields.intended.data(), fields.intended.size());
    const std::uint64_t intended = (append ? fields.former : 0) + fields.intended.size();
    std::string text = "galdric journal 2\n" + fields.status + " " + Sixteen(append ? 0 : copySum.Value()) + " " +
                       fields.kind;
    for (const std::uint64_t number :
         {fields.identity.volume, fields.identity.file, fields.stamp.fileSystem, fields.stamp.generation,
          fields.stamp.created, fields.stamp.changed, fields.former, intended}) {
        text += " " + std::to_string(number);
    }
    text += " " + fields.copy + "\n";
    for (const std::uint64_t sum : sums.Done()) {
        text += Sixteen(sum);
    }
    return text + "\n";
}
