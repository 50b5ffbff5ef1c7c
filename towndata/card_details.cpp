#include "towndata/card_details.h"

#include "towndata/data_module.h"

#include <algorithm>

namespace {

// Runs a scratch query of the data module on the town's directory connection.
void runQuery(plat::db::Query& q, const QString& sql) {
    q.Close();
    q.SQL = sql;
    q.Open();
}

} // namespace

void LoadCardDetails(TTown& Town, TMain& Card) {
    if (DataModule1 == nullptr || !Card.TopicNames.isEmpty()) return;
    TDataModule1& dm = *DataModule1;
    const QString id = QString::number(Card.Id);

    plat::db::Query& topics = dm.QTopics;
    runQuery(topics, QStringLiteral("SELECT Main.Id, Main.www, Main.mail, Topics.Name FROM Main INNER JOIN (Topics "
                                    "INNER JOIN Jumps ON Topics.id = Jumps.Id_Topic) ON Main.Id = Jumps.Id_Main "
                                    "WHERE Main.Id = ") +
                         id);
    QString www, mail;
    for (topics.First(); !topics.Eof(); topics.Next()) {
        Card.TopicNames << topics.FieldByName(QStringLiteral("Name")).AsString();
        www = topics.FieldByName(QStringLiteral("www")).AsString().trimmed();
        mail = topics.FieldByName(QStringLiteral("mail")).AsString();
    }
    if (!Card.TopicNames.isEmpty()) {
        Card.Www = www;
        Card.Mail = mail;
    }

    plat::db::Query& adr = dm.QAdr;
    if (Town.Options && Town.Options->Discont == 1) {
        runQuery(adr, QStringLiteral("SELECT discont.id, discont.id_main, discont.disc, discont.text FROM discont "
                                     "WHERE discont.id_main = ") +
                          id);
        if (!adr.IsEmpty()) {
            adr.First();
            TDiscont d;
            const int32_t discId = adr.FieldByName(QStringLiteral("id")).AsInteger();
            d.Id = discId == 0 ? -1 : discId;
            d.IdMain = adr.FieldByName(QStringLiteral("id_main")).AsInteger();
            d.Disc = adr.FieldByName(QStringLiteral("disc")).AsString().trimmed();
            d.Text = adr.FieldByName(QStringLiteral("text")).AsString().trimmed();
            Card.Discount = d;
        } else {
            Card.Discount.reset();
        }
    }

    runQuery(adr, QStringLiteral("SELECT Adr.*, Streets.Name FROM Streets INNER JOIN Adr ON Streets.id = "
                                 "Adr.Id_Street WHERE Adr.Id_Main = ") +
                      id + QStringLiteral(" ORDER BY Adr.Range, Adr.Id"));
    const bool hasWorkTime = adr.HasField(QStringLiteral("id_worktime"));
    Card.Addresses.clear();
    for (adr.First(); !adr.Eof(); adr.Next()) {
        auto a = std::make_shared<TAdr>();
        a->Id = adr.FieldByName(QStringLiteral("id")).AsInteger();
        a->AdrPost = adr.FieldByName(QStringLiteral("Adr_Post")).AsString();
        a->AdrPre = adr.FieldByName(QStringLiteral("Adr_Pre")).AsString();
        a->MapId = adr.FieldByName(QStringLiteral("id_Map")).AsInteger();
        a->Street = adr.FieldByName(QStringLiteral("Name")).AsString();
        if (!a->Street.isEmpty()) a->Number = adr.FieldByName(QStringLiteral("Number")).AsString();
        if (hasWorkTime && Town.Base) {
            const int32_t wt = adr.FieldByName(QStringLiteral("id_worktime")).AsInteger();
            const auto& times = Town.Base->WorkTimes;
            const auto it = std::find_if(times.begin(), times.end(), [wt](const auto& t) { return t && t->Id == wt; });
            if (it != times.end()) a->WorkTime = *it;
        }
        Card.Addresses.push_back(std::move(a));
    }

    plat::db::Query& phones = dm.QPhones;
    for (const auto& a : Card.Addresses) {
        runQuery(phones, QStringLiteral("SELECT Phones.Id_Adr, Phones.Kind, Phones.Phone, Phones.Comment FROM Phones "
                                        "WHERE Phones.Id_Adr = ") +
                             QString::number(a->Id) + QStringLiteral(" ORDER BY Phones.Range, Phones.Id"));
        for (phones.First(); !phones.Eof(); phones.Next()) {
            TPhone p;
            p.Kind = phones.FieldByName(QStringLiteral("Kind")).AsString();
            p.Number = phones.FieldByName(QStringLiteral("Phone")).AsString().trimmed();
            p.Comment = phones.FieldByName(QStringLiteral("Comment")).AsString();
            a->Phones.push_back(std::move(p));
        }
    }
}
